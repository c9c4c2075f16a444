import { logos } from './brand';

const DOT_DELAYS_MS = [0, 150, 300];

// Shown until the offline cache is in memory and the session has been restored.
export function LoadingScreen() {
  return (
    <div data-testid="loading-screen" className="flex h-full w-full items-center justify-center bg-page">
      <div className="flex animate-pulse flex-col items-center gap-5">
        <img src={logos.loading} alt="Zenlora Loading" className="h-12 w-auto" draggable={false} />
        <div className="flex items-center gap-1.5" aria-hidden="true">
          {DOT_DELAYS_MS.map((delay) => (
            <span
              key={delay}
              className="h-2 w-2 animate-bounce rounded-full bg-primary"
              style={{ animationDelay: `${delay}ms` }}
            />
          ))}
        </div>
        <p className="text-sm font-semibold text-gray-500">Unlocking Secure Session...</p>
      </div>
    </div>
  );
}
