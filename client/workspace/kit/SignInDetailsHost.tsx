// Shows the workspace's waiting sign-in details, one set at a time, over whatever screen is open.
import { useEffect } from 'react';
import { SignInDetailsDialog } from './SignInDetailsDialog';
import { acknowledgeSignInDetails, clearSignInDetails, signInStore } from './signInStore';

export function SignInDetailsHost() {
  const shown = signInStore((s) => s.batches[0]);
  // The workspace goes at sign-out: the next person to sign in must not see them.
  useEffect(() => clearSignInDetails, []);
  if (!shown) return null;
  return (
    <SignInDetailsDialog
      key={shown.id}
      open
      title={shown.title}
      loginLabel={shown.loginLabel}
      details={shown.details}
      onClose={() => acknowledgeSignInDetails(shown.id)}
    />
  );
}
