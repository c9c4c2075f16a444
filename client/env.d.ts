// Build settings injected by vite.config.ts.
declare const __ZENLORA_API_BASE_URL__: string;
declare const __ZENLORA_UPDATE_ENDPOINT__: string;
declare const __ZENLORA_VERSION__: string;
declare const __ZENLORA_AUTOMATION__: boolean;
