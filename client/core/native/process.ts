// Process binding (on-demand module).
import { invoke } from './bridge';

/** Ends this process and starts the program again (how an installed update takes effect). */
export const restart = () => invoke<null>('process_restart');
export const exit = (code = 0) => invoke<null>('process_exit', { code });
