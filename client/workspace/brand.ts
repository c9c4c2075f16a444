// The product logos, emitted by the build as their own hashed files.
import logoLight from '../assets/logo-light.svg';
import logoDark from '../assets/logo-dark.svg';
import logoLoading from '../assets/logo-loading.svg';

export const logos = {
  /** For white and page-coloured surfaces. */
  light: logoLight,
  /** For dark or primary-coloured surfaces. */
  dark: logoDark,
  /** For the start-up loading screen. */
  loading: logoLoading,
} as const;
