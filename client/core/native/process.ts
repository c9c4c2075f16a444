// Process binding (on-demand module).
import { invoke } from './index';

export const restart = () => invoke<null>('process_restart');
export const exit = (code = 0) => invoke<null>('process_exit', { code });
