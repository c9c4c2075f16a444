// Plain words for failed requests: no addresses, ports or HTTP verbs reach the screen.
import axios from 'axios';

/** Said whenever the server could not be reached at all. */
export const UNREACHABLE_TEXT = "Can't reach the school server. Check the connection and try again.";

const NETWORK_CODES = new Set(['ERR_NETWORK', 'ECONNABORTED', 'ETIMEDOUT', 'ECONNREFUSED', 'ECONNRESET']);

/** A request that met no server: no answer at all (refused, cut, timed out, no network). */
export function isUnreachable(error: unknown): boolean {
  if (!axios.isAxiosError(error) || axios.isCancel(error)) return false;
  return error.response === undefined && (error.code === undefined || NETWORK_CODES.has(error.code));
}

// A router's own refusal ("Cannot POST /student/x") names a verb and a path: not for a school's staff.
const ROUTER_TEXT = /^Cannot (GET|POST|PUT|PATCH|DELETE|HEAD|OPTIONS) \//;

/** The server's reason for a refusal when it is one a person can read; else undefined. */
export function readableServerMessage(error: unknown): string | undefined {
  if (!axios.isAxiosError(error)) return undefined;
  const message = (error.response?.data as { message?: unknown } | undefined)?.message;
  if (typeof message !== 'string' || message.trim() === '' || ROUTER_TEXT.test(message)) return undefined;
  return message;
}

/** The one wording of a failed request: the server's readable reason, the unreachable text, or the fallback. */
export function failureText(error: unknown, fallback: string): string {
  return readableServerMessage(error) ?? (isUnreachable(error) ? UNREACHABLE_TEXT : fallback);
}
