// Automation builds only: the client's own stores on window.__ZENLORA_AUTOMATION_HOOKS__, so
// end-to-end tests driven through WebDriver can sign in, read, queue writes and point the client
// at a sandbox on any port. The define is false in shipped builds and the bundler drops all of it.
import { apiClient, fetchWholeList, forgetSharedReads, refreshClient } from './apiClient';
import { authStore } from './authStore';
import { createMutationQueue, mutationQueue } from './mutationQueue';
import { offlineCache } from './offlineCache';
import { schoolStore } from './schoolStore';
import { updateStore } from './update';

// Kept across restarts of the program, so that a test's second start talks to the same sandbox
// (or finds it gone) from its very first request.
const BASE_URL_ITEM = 'zenlora-automation-api-base-url';

function pointAt(url: string) {
  apiClient.instance.defaults.baseURL = url;
  refreshClient.defaults.baseURL = url;
}

if (__ZENLORA_AUTOMATION__ && typeof window !== 'undefined') {
  const saved = localStorage.getItem(BASE_URL_ITEM);
  if (saved) pointAt(saved);
  const hooks = window.__ZENLORA_AUTOMATION_HOOKS__ ?? {};
  window.__ZENLORA_AUTOMATION_HOOKS__ = {
    ...hooks,
    apiClient,
    refreshClient,
    // The benchmarks' cold reads: pages read moments ago are read again.
    forgetSharedReads,
    // The whole-list read alone, for the benchmarks that take it apart.
    fetchWholeList,
    authStore,
    mutationQueue,
    // Queues over databases of their own, for the write-queue benchmark.
    createMutationQueue,
    schoolStore,
    updateStore,
    // The running cache, beside what the offline-cache benchmark already finds here.
    offlineCache: { ...(hooks.offlineCache as object | undefined), ...offlineCache },
    // Both instances build every address from their defaults (the native adapter through getUri),
    // so this is the only place the build-time base URL needs replacing.
    setApiBaseUrl(url: string) {
      pointAt(url);
      localStorage.setItem(BASE_URL_ITEM, url);
    },
  };
}
