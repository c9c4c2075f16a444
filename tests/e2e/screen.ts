// Driving a screen as a user does: elements found by their text, dialog fields by their labels,
// waits for texts on the page. Shared by the screens' end-to-end tests.
import type { Session } from './harness';
import { waitUntil } from './harness';
import type { ElementRef } from './webdriver';

export const DIALOG = '[role="dialog"]';
export const ENTER = '\uE007';

// Runs a function body in the page with the automation hooks as `H`.
export { inPage } from './harness';

/** The first element under `scope` matching `css` whose trimmed text (or accessible name) is `text`. */
export async function byText(s: Session, css: string, text: string, scope = 'body'): Promise<ElementRef> {
  return waitUntil(`${css} "${text}"`, () =>
    s.driver.execute<ElementRef | null>(
      `const [scope, css, text] = arguments;
       const root = document.querySelector(scope);
       return root ? [...root.querySelectorAll(css)].find((e) =>
         (e.textContent || '').trim() === text || e.getAttribute('aria-label') === text) || null : null;`,
      scope,
      css,
      text,
    ),
  );
}

export const click = async (s: Session, css: string, text: string, scope?: string) =>
  s.driver.click(await byText(s, css, text, scope));

/** The control of the dialog's field labelled `label`. */
export async function field(s: Session, label: string): Promise<ElementRef> {
  return waitUntil(`the field ${label}`, async () =>
    s.driver.execute<ElementRef | null>(
      `const label = [...document.querySelectorAll('[role="dialog"] label')].find((l) => l.firstElementChild && l.firstElementChild.textContent.trim() === arguments[0]);
       return label ? label.querySelector('input, select, textarea') : null;`,
      label,
    ),
  ).catch(async (e: Error) => {
    const labels = await s.driver.execute<string[]>(
      `return [...document.querySelectorAll('[role="dialog"] label')].map((l) => l.textContent)`,
    );
    throw new Error(`${e.message}; labels: ${JSON.stringify(labels)}`);
  });
}

export async function typeInto(s: Session, label: string, text: string) {
  const el = await field(s, label);
  await s.driver.clear(el);
  await s.driver.type(el, text);
}

/** Picks an option by its text in the dialog's choice labelled `label`. */
export async function choose(s: Session, label: string, option: string) {
  await field(s, label);
  const el = await s.driver.execute<ElementRef | null>(
    `const label = [...document.querySelectorAll('[role="dialog"] label')].find((l) => l.firstElementChild && l.firstElementChild.textContent.trim() === arguments[0]);
     return [...label.querySelectorAll('option')].find((o) => o.textContent.trim() === arguments[1]) || null;`,
    label,
    option,
  );
  if (!el) throw new Error(`no option ${option} in ${label}`);
  await s.driver.click(el);
}

/** The text of the first option of the dialog's choice `label` that starts with `prefix`. */
export async function optionStartingWith(s: Session, label: string, prefix: string): Promise<string | null> {
  return s.driver.execute<string | null>(
    `const label = [...document.querySelectorAll('[role="dialog"] label')].find((l) => l.firstElementChild && l.firstElementChild.textContent.trim() === arguments[0]);
     const o = label && [...label.querySelectorAll('option')].find((o) => o.textContent.trim().startsWith(arguments[1]));
     return o ? o.textContent.trim() : null;`,
    label,
    prefix,
  );
}

export const bodyText = (s: Session) => s.driver.execute<string>('return document.body.innerText');
export const waitText = (s: Session, text: string, timeoutMs = 20_000) =>
  waitUntil(`the text "${text}"`, async () => (await bodyText(s)).includes(text) || undefined, timeoutMs);
export const waitNoText = (s: Session, text: string, timeoutMs = 20_000) =>
  waitUntil(`the text "${text}" to go`, async () => !(await bodyText(s)).includes(text) || undefined, timeoutMs);
export const dialogCount = (s: Session) =>
  s.driver.execute<number>(`return document.querySelectorAll('${DIALOG}').length`);
export const dialogGone = (s: Session) =>
  waitUntil('the dialog to close', async () => (await dialogCount(s)) === 0 || undefined);

/** Hands a file to the file input `css` as the desktop's file chooser would. */
export async function chooseFile(s: Session, css: string, name: string, base64: string, type: string) {
  const r = await s.driver.evaluate(
    `const [css, name, data, type] = arguments;
     const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
     const input = document.querySelector(css);
     const dt = new DataTransfer();
     dt.items.add(new File([bytes], name, { type }));
     input.files = dt.files;
     input.dispatchEvent(new Event('change', { bubbles: true }));`,
    css,
    name,
    base64,
    type,
  );
  if (!r.ok) throw new Error(`choosing ${name}: ${r.error}`);
}
