// The password screen's checks, in the order the user meets them; null when the change may be sent.
export const MIN_PASSWORD_LENGTH = 8;

export function passwordChangeProblem(temporary: string, next: string, confirmation: string): string | null {
  // Characters, not UTF-16 units: an emoji counts once.
  if ([...next].length < MIN_PASSWORD_LENGTH) return 'Choose a password with at least 8 characters.';
  if (next !== confirmation) return 'The new passwords do not match.';
  if (next === temporary) return 'Your new password must be different from the temporary one.';
  return null;
}
