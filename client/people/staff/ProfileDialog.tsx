// The member at a glance, with the password reset and the edit for a member the user may manage.
import { Button, Modal } from '../../workspace/kit';
import { AccountStatus, StaffInitials } from './parts';
import { assignedClasses, assignedSubjects, staffName, type StaffRecord } from './rules';

export interface ProfileDialogProps {
  member: StaffRecord;
  resetting: boolean;
  /** Absent for a member the user may not manage. */
  onReset?: () => void;
  onEdit?: () => void;
  onClose: () => void;
}

export function ProfileDialog({ member, resetting, onReset, onEdit, onClose }: ProfileDialogProps) {
  const subjects = assignedSubjects(member);
  const classes = assignedClasses(member);
  const facts: [string, string][] = [
    ['Staff ID:', member.staffId ?? ''],
    ['Email:', member.email || '—'],
    ['Phone:', member.phoneNumber ?? ''],
    ['Assigned Subjects:', subjects.join(', ') || 'N/A'],
    ['Assigned Classes:', classes.join(', ') || 'N/A'],
  ];
  return (
    <Modal
      open
      title="Staff Profile"
      onClose={onClose}
      footer={
        <>
          {onReset && (
            <Button busy={resetting} onClick={onReset}>
              Reset Password
            </Button>
          )}
          {onEdit && <Button onClick={onEdit}>Edit Member</Button>}
          <Button tone="primary" onClick={onClose}>
            Close
          </Button>
        </>
      }
    >
      <div className="flex items-center gap-4">
        <StaffInitials member={member} large />
        <div className="min-w-0">
          <p className="text-lg font-bold text-ink-dark">{staffName(member)}</p>
          <p className="text-sm uppercase tracking-wide text-ink-muted">{member.staffType}</p>
        </div>
      </div>
      <dl className="mt-5 grid grid-cols-[auto_1fr] gap-x-6 gap-y-2 text-sm">
        {facts.map(([label, value]) => (
          <div key={label} className="contents">
            <dt className="font-medium text-ink-muted">{label}</dt>
            <dd className="break-words text-ink-dark">{value}</dd>
          </div>
        ))}
        <dt className="font-medium text-ink-muted">Account Status:</dt>
        <dd>
          <AccountStatus status={member.status} />
        </dd>
      </dl>
    </Modal>
  );
}
