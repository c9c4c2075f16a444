// The product logo for light surfaces, which are dark surfaces in the dark set: the wordmark follows.
import { logos } from './brand';

export function Logo({ alt, className }: { alt: string; className: string }) {
  return (
    <picture>
      <source srcSet={logos.dark} media="(prefers-color-scheme: dark)" />
      <img src={logos.light} alt={alt} className={className} draggable={false} />
    </picture>
  );
}
