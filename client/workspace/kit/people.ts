// Person names, built one way everywhere from the server's name fields.

export interface NamedPerson {
  firstName?: unknown;
  middleName?: unknown;
  otherName?: unknown;
  surname?: unknown;
  lastName?: unknown;
}

const part = (value: unknown) => (typeof value === 'string' ? value.trim() : '');

/** The middle name (`middleName`, else `otherName`) and the surname (`surname`, else `lastName`). */
function parts(person: NamedPerson | null | undefined) {
  const p = person ?? {};
  return {
    first: part(p.firstName),
    middle: part(p.middleName) || part(p.otherName),
    last: part(p.surname) || part(p.lastName),
  };
}

/** "First Middle Last", empty parts left out, single blanks. */
export function personName(person: NamedPerson | null | undefined): string {
  const { first, middle, last } = parts(person);
  return [first, middle, last].filter(Boolean).join(' ');
}

/** "Last, First Middle", as the directories list people. */
export function personNameSurnameFirst(person: NamedPerson | null | undefined): string {
  const { first, middle, last } = parts(person);
  const given = [first, middle].filter(Boolean).join(' ');
  return last && given ? `${last}, ${given}` : last || given;
}

/** Up to two capital letters: first name and surname initials. */
export function personInitials(person: NamedPerson | null | undefined): string {
  const { first, last } = parts(person);
  return `${first.charAt(0)}${last.charAt(0)}`.toUpperCase();
}
