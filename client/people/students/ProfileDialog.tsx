// "Student Profile": the record at a glance, with the portal password reset.
import { Button, Modal } from '../../workspace/kit';
import { Initials, StatusBadge } from './parts';
import { directoryName, isActive, studentClassText, type Student } from './rules';

export interface ProfileDialogProps {
  student: Student;
  resetting: boolean;
  /** Absent for a role that may not reset portal passwords. */
  onReset?: () => void;
  onClose: () => void;
}

export function ProfileDialog({ student, resetting, onReset, onClose }: ProfileDialogProps) {
  const facts: [string, string][] = [
    ['Class Arm:', studentClassText(student)],
    ['Gender:', student.gender ?? ''],
    ['Guardian Name:', student.nextOfKin?.fullName || 'N/A'],
    ['Guardian Phone:', student.nextOfKin?.phoneNumber || 'N/A'],
  ];
  return (
    <Modal
      open
      title="Student Profile"
      onClose={onClose}
      footer={
        <>
          {onReset && (
            <Button busy={resetting} onClick={onReset}>
              Reset Password
            </Button>
          )}
          <Button tone="primary" onClick={onClose}>
            Close
          </Button>
        </>
      }
    >
      <div className="flex items-center gap-4">
        <Initials student={student} large />
        <div className="min-w-0">
          <p className="text-lg font-bold text-ink-dark">{directoryName(student)}</p>
          <p className="text-sm text-ink-muted">{student.registrationNumber}</p>
          <div className="mt-1">
            <StatusBadge status={student.status} tone={isActive(student) ? 'green' : 'red'} />
          </div>
        </div>
      </div>
      <dl className="mt-5 grid grid-cols-[auto_1fr] gap-x-6 gap-y-2 text-sm">
        {facts.map(([label, value]) => (
          <div key={label} className="contents">
            <dt className="font-medium text-ink-muted">{label}</dt>
            <dd className="capitalize text-ink-dark">{value}</dd>
          </div>
        ))}
      </dl>
    </Modal>
  );
}
