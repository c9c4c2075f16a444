// The host's message bridge, and the three on-demand native bindings.
// The bindings import the bridge itself, not this file, so the on-demand chunks form no circle.
export { invoke, isInsideHost, REQUEST_CANCELLED, type HostBridge } from './bridge';

// Each binding is its own chunk, fetched the first time it is needed.
export const loadHttp = () => import('./http');
export const loadProcess = () => import('./process');
export const loadUpdate = () => import('./update');
