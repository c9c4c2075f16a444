// A small W3C WebDriver client over fetch: just what the end-to-end tests use.
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

export interface ElementRef {
  [ELEMENT]: string;
}

export type Settled<T> = { ok: true; value: T } | { ok: false; error: string };

export class WebDriverError extends Error {
  constructor(
    readonly error: string,
    message: string,
  ) {
    super(`${error}: ${message}`);
  }
}

async function request(base: string, method: string, path: string, body?: unknown): Promise<unknown> {
  const res = await fetch(base + path, {
    method,
    headers: body === undefined ? undefined : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const payload = (await res.json().catch(() => ({}))) as {
    value?: { error?: string; message?: string; stacktrace?: string };
  };
  // Errors come with a non-success status; a script's own result may well carry an `error` field.
  if (!res.ok) {
    const v = payload.value;
    throw new WebDriverError(
      v?.error ?? String(res.status),
      `${v?.message || res.statusText}${v?.stacktrace ? ` (${v.stacktrace})` : ''} [${method} ${path}]`,
    );
  }
  return payload.value;
}

export class WebDriverSession {
  private constructor(
    private readonly base: string,
    readonly id: string,
    readonly capabilities: Record<string, unknown>,
  ) {}

  static async create(server: string, capabilities: Record<string, unknown>): Promise<WebDriverSession> {
    const value = (await request(server, 'POST', '/session', { capabilities: { alwaysMatch: capabilities } })) as {
      sessionId: string;
      capabilities: Record<string, unknown>;
    };
    return new WebDriverSession(`${server}/session/${value.sessionId}`, value.sessionId, value.capabilities);
  }

  private call<T>(method: string, path: string, body?: unknown): Promise<T> {
    return request(this.base, method, path, body) as Promise<T>;
  }

  url = () => this.call<string>('GET', '/url');
  navigate = (url: string) => this.call<null>('POST', '/url', { url });
  title = () => this.call<string>('GET', '/title');
  windowRect = () => this.call<{ x: number; y: number; width: number; height: number }>('GET', '/window/rect');
  setWindowRect = (rect: { width?: number; height?: number; x?: number; y?: number }) =>
    this.call<{ x: number; y: number; width: number; height: number }>('POST', '/window/rect', rect);

  /** Runs a function body in the document; `arguments` are the given args. */
  execute<T = unknown>(script: string, ...args: unknown[]): Promise<T> {
    return this.call<T>('POST', '/execute/sync', { script, args });
  }
  /** Runs a function body whose last argument is the callback that ends it. */
  executeAsync<T = unknown>(script: string, ...args: unknown[]): Promise<T> {
    return this.call<T>('POST', '/execute/async', { script, args });
  }
  /** Awaits a promise made in the document (the body may `return` one) and reports how it settled. */
  evaluate<T = unknown>(body: string, ...args: unknown[]): Promise<Settled<T>> {
    return this.executeAsync<Settled<T>>(
      `const done = arguments[arguments.length - 1];
       Promise.resolve((function () { ${body} }).apply(null, Array.prototype.slice.call(arguments, 0, -1)))
         .then((value) => done({ ok: true, value }), (e) => done({ ok: false, error: String((e && e.message) || e) }))`,
      ...args,
    );
  }

  async find(css: string): Promise<ElementRef> {
    return this.call<ElementRef>('POST', '/element', { using: 'css selector', value: css });
  }
  async findAll(css: string): Promise<ElementRef[]> {
    return this.call<ElementRef[]>('POST', '/elements', { using: 'css selector', value: css });
  }
  click = (el: ElementRef) => this.call<null>('POST', `/element/${el[ELEMENT]}/click`, {});
  type = (el: ElementRef, text: string) => this.call<null>('POST', `/element/${el[ELEMENT]}/value`, { text });
  clear = (el: ElementRef) => this.call<null>('POST', `/element/${el[ELEMENT]}/clear`, {});
  text = (el: ElementRef) => this.call<string>('GET', `/element/${el[ELEMENT]}/text`);

  async screenshot(): Promise<Buffer> {
    return Buffer.from(await this.call<string>('GET', '/screenshot'), 'base64');
  }

  /** Closes the window the way its user would. */
  closeWindow = () => this.call<unknown>('DELETE', '/window');
  close = () => this.call<null>('DELETE', '');
}
