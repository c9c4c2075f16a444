// App Updates: the update store's state, this build's version, and the check and install buttons.
import { CheckCircle2, Cpu, Layers, RefreshCw, Rocket, ShieldCheck } from 'lucide-react';
import { isInstalling } from '../../core/update/store';
import { updateStore } from '../../core/update';
import { APP_VERSION, Button, formatTime } from '../../workspace/kit';
import { Section } from './parts';

const BADGES = {
  available: ['Update Available', 'bg-amber-50 text-amber-800'],
  downloading: ['Downloading...', 'bg-blue-50 text-blue-800'],
  verifying: ['Downloading...', 'bg-blue-50 text-blue-800'],
  downloaded: ['Ready to Relaunch', 'bg-emerald-50 text-emerald-800'],
  checking: ['Checking...', 'bg-page text-ink'],
} as const;

export function UpdatesTab() {
  const u = updateStore();
  const [badge, tone] = BADGES[u.status as keyof typeof BADGES] ?? ['Up to Date', 'bg-emerald-50 text-emerald-800'];
  const checking = u.status === 'checking';
  return (
    <div className="flex flex-col gap-5">
      <Section
        title="Application Updates"
        subtitle="New releases of this program are signed and checked before they are installed."
        actions={
          <span className="rounded-full bg-emerald-50 px-3 py-1 text-xs font-semibold text-emerald-800">
            Auto-Update Enabled
          </span>
        }
      >
        <Button
          tone="primary"
          icon={<RefreshCw className={`h-4 w-4 ${checking ? 'animate-spin' : ''}`} aria-hidden="true" />}
          disabled={checking || isInstalling(u.status)}
          onClick={() => void u.checkForUpdates(false)}
        >
          {checking ? 'Checking for Updates...' : 'Check for Updates Now'}
        </Button>
        <div className="mt-5 rounded-xl border border-line p-4">
          <div className="flex flex-wrap items-center justify-between gap-2">
            <div>
              <p className="font-semibold text-ink-dark">
                Zenlora Desktop Client <span className="text-ink-muted">v{APP_VERSION}</span>
              </p>
              <p className="text-xs text-ink-muted">
                {u.lastCheckedAt
                  ? `Last checked: ${formatTime(u.lastCheckedAt)}`
                  : 'Update service active — checks automatically at app startup'}
              </p>
            </div>
            <span className={`rounded-full px-3 py-1 text-xs font-semibold ${tone}`}>{badge}</span>
          </div>
          {u.status === 'available' && u.updateInfo && (
            <div className="mt-4 flex flex-col gap-2">
              <p className="text-sm text-ink">Version {u.updateInfo.version} is ready to download</p>
              <Button
                tone="primary"
                icon={<Rocket className="h-4 w-4" aria-hidden="true" />}
                onClick={() => void u.startUpdate()}
                className="w-fit"
              >
                Download &amp; Install Now
              </Button>
              {u.updateInfo.body && <p className="whitespace-pre-wrap text-sm text-ink-muted">{u.updateInfo.body}</p>}
            </div>
          )}
          {isInstalling(u.status) && (
            <div className="mt-4 flex flex-col gap-2">
              <p className="text-sm text-ink">Downloading update package... {u.downloadProgress}%</p>
              <div
                className="h-2 rounded-full bg-page"
                role="progressbar"
                aria-valuenow={u.downloadProgress}
                aria-valuemin={0}
                aria-valuemax={100}
                aria-label="Download progress"
              >
                <div className="h-2 rounded-full bg-primary" style={{ width: `${u.downloadProgress}%` }} />
              </div>
            </div>
          )}
          {u.status === 'downloaded' && (
            <div className="mt-4 flex flex-col gap-2">
              <p className="text-sm text-ink">Update downloaded successfully! Click relaunch to apply.</p>
              <Button tone="primary" onClick={() => void u.startUpdate()} className="w-fit">
                Relaunch &amp; Apply
              </Button>
            </div>
          )}
          {u.status === 'not-available' && (
            <p className="mt-4 flex items-center gap-2 text-sm text-ink">
              <CheckCircle2 className="h-4 w-4 text-emerald-700" aria-hidden="true" />
              You are running the newest release of Zenlora Desktop. No updates needed.
            </p>
          )}
          {u.status === 'error' && u.errorMessage && (
            <div className="mt-4 flex flex-wrap items-center gap-3">
              <p role="alert" className="text-sm text-red-700">
                {u.errorMessage}
              </p>
              <Button onClick={() => void u.checkForUpdates(false)}>Retry</Button>
            </div>
          )}
        </div>
      </Section>
      <div className="grid gap-4 sm:grid-cols-3">
        {[
          [ShieldCheck, 'Release Channel', 'Production (Stable)', 'Only signed stable releases are offered.'],
          [Cpu, 'Architecture', 'Multi-Platform Desktop', 'This build runs on 64-bit Linux.'],
          [Layers, 'Update Mechanism', 'In-Place Delta Installer', 'The new program replaces the old one in one step.'],
        ].map(([Icon, title, value, line]) => {
          const I = Icon as typeof ShieldCheck;
          return (
            <div key={title as string} className="rounded-2xl border border-line bg-white p-4 shadow-sm">
              <I className="h-5 w-5 text-primary" aria-hidden="true" />
              <p className="mt-2 text-xs font-medium text-ink-muted">{title as string}</p>
              <p className="font-semibold text-ink-dark">{value as string}</p>
              <p className="text-xs text-ink-muted">{line as string}</p>
            </div>
          );
        })}
      </div>
      <Section title="Automated Continuous Deployment Workflow">
        <p className="text-sm text-ink">
          Each release is built, signed with the project&apos;s release key and published with a manifest. The program
          reads the manifest, checks the signature of the new package and installs it only when it verifies, so an
          interrupted or altered download never replaces the working program.
        </p>
      </Section>
    </div>
  );
}
