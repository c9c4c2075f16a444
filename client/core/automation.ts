// Automation builds only: the client's own stores on window.__ZENLORA_AUTOMATION_HOOKS__, so
// end-to-end tests driven through WebDriver can sign in, read, queue writes and point the client
// at a sandbox on any port. The define is false in shipped builds and the bundler drops all of it.
//
// The stores of the first bundle are here at once. The API client's hooks (automationClient.ts)
// come once the first face is painted, as they would in a shipped build; until then `ready` is
// false, and the test harness waits for it before it uses the hooks.
import { authStore } from './authStore';
import { createMutationQueue, mutationQueue } from './mutationQueue';
import { offlineCache } from './offlineCache';

if (__ZENLORA_AUTOMATION__ && typeof window !== 'undefined') {
  const hooks = window.__ZENLORA_AUTOMATION_HOOKS__ ?? {};
  window.__ZENLORA_AUTOMATION_HOOKS__ = {
    ...hooks,
    ready: false,
    authStore,
    mutationQueue,
    // Queues over databases of their own, for the write-queue benchmark.
    createMutationQueue,
    // The running cache, beside what the offline-cache benchmark already finds here.
    offlineCache: { ...(hooks.offlineCache as object | undefined), ...offlineCache },
  };
}

/** Every hook is installed: the harness may use them. */
export function hooksReady(): void {
  if (__ZENLORA_AUTOMATION__ && window.__ZENLORA_AUTOMATION_HOOKS__) window.__ZENLORA_AUTOMATION_HOOKS__.ready = true;
}
