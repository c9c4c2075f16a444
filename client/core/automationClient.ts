// Automation builds only: the API client's hooks (see automation.ts), loaded once the first face is
// painted. The client itself already starts on the sandbox a test chose (TEST_BASE_URL_ITEM).
import { apiClient, fetchWholeList, forgetSharedReads, refreshClient, TEST_BASE_URL_ITEM } from './apiClient';
import { schoolStore } from './schoolStore';
import { updateStore } from './update';

function pointAt(url: string) {
  apiClient.instance.defaults.baseURL = url;
  refreshClient.defaults.baseURL = url;
}

if (__ZENLORA_AUTOMATION__ && typeof window !== 'undefined') {
  window.__ZENLORA_AUTOMATION_HOOKS__ = {
    ...(window.__ZENLORA_AUTOMATION_HOOKS__ ?? {}),
    apiClient,
    refreshClient,
    // The benchmarks' cold reads: pages read moments ago are read again.
    forgetSharedReads,
    // The whole-list read alone, for the benchmarks that take it apart.
    fetchWholeList,
    schoolStore,
    updateStore,
    // Both instances build every address from their defaults (the native adapter through getUri),
    // so this is the only place the build-time base URL needs replacing. Kept across restarts, so
    // that a test's second start talks to the same sandbox (or finds it gone) from its first request.
    setApiBaseUrl(url: string) {
      pointAt(url);
      localStorage.setItem(TEST_BASE_URL_ITEM, url);
    },
  };
}
