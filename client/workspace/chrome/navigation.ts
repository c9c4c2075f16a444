// The sidebar's items and the command palette's commands, in their order.
import {
  Award,
  Bell,
  BookOpen,
  Building2,
  Calendar,
  CalendarDays,
  CircleAlert,
  ClipboardCheck,
  Clock,
  CreditCard,
  FileText,
  GraduationCap,
  History,
  Layers,
  LayoutDashboard,
  Package,
  Receipt,
  RefreshCw,
  School,
  Settings,
  UserPlus,
  Users,
  Wallet,
  type LucideIcon,
} from 'lucide-react';
import { tabRoles } from '../desktopStore/tabAccess';
import { canSee, mayDo, type RoleHolder } from '../kit/roles';

export interface SidebarItem {
  /** The tab it opens. */
  id: string;
  /** Also the title passed to openTab. */
  label: string;
  icon: LucideIcon;
  /** Absent: everyone. */
  roles?: readonly string[];
}

const item = (id: string, label: string, icon: LucideIcon): SidebarItem => {
  const roles = tabRoles[id];
  return roles ? { id, label, icon, roles } : { id, label, icon };
};

export const sidebarItems: readonly SidebarItem[] = [
  item('dashboard', 'Dashboard', LayoutDashboard),
  item('branches', 'Branches', Building2),
  item('section', 'Sections', Layers),
  item('students', 'Students', GraduationCap),
  item('attendance', 'Attendance', ClipboardCheck),
  item('staffs', 'Staff Directory', Users),
  item('classes', 'Classes', School),
  item('subjects', 'Subjects', BookOpen),
  item('admission', 'Admissions', FileText),
  item('session', 'Sessions', Calendar),
  item('term', 'Terms', Calendar),
  item('calendar', 'School Calendar', CalendarDays),
  item('schoolfees', 'School Fees', CreditCard),
  item('payments', 'Payments', Receipt),
  item('timetable', 'Timetable', Clock),
  item('results', 'Results & Exams', Award),
  item('expenses', 'Expenses', Wallet),
  item('inventory', 'Inventory', Package),
  item('notifications', 'Notifications', Bell),
  item('complain', 'Complaints Desk', CircleAlert),
  item('activity_log', 'Activity Log', History),
  item('settings', 'Settings', Settings),
];

export type PaletteAction =
  | { kind: 'open'; tab: string; title: string }
  | { kind: 'sync' }
  /** A job of a screen (kit screen requests): the admission dialog, a student's profile. */
  | { kind: 'ask'; tab: string; action: string; args?: Record<string, unknown> };

export interface PaletteCommand {
  id: string;
  title: string;
  /** Under the title: "Navigation", "Action", or the kind of record ("Student"). */
  category: string;
  icon: LucideIcon;
  action: PaletteAction;
  /** A second line for records (registration number, class). */
  detail?: string;
}

/** The items the user may see, in sidebar order. */
export function visibleSidebarItems(user: RoleHolder | null | undefined): SidebarItem[] {
  return sidebarItems.filter((item) => canSee(user, item.roles));
}

/**
 * The palette's fixed commands for the user: every page the sidebar shows them, by the sidebar's
 * own names, then the actions their role may take.
 */
export function paletteCommandsFor(user: RoleHolder | null | undefined): PaletteCommand[] {
  const pages = visibleSidebarItems(user).map<PaletteCommand>((item) => ({
    id: `nav-${item.id}`,
    title: item.label,
    category: 'Navigation',
    icon: item.icon,
    action: { kind: 'open', tab: item.id, title: item.label },
  }));
  const actions: PaletteCommand[] = [
    {
      id: 'act-sync',
      title: 'Sync All School Data Now',
      category: 'Action',
      icon: RefreshCw,
      action: { kind: 'sync' },
    },
  ];
  if (mayDo(user, 'students.create'))
    actions.push({
      id: 'act-add-student',
      title: 'Quick Enroll New Student',
      category: 'Action',
      icon: UserPlus,
      action: { kind: 'ask', tab: 'students', action: 'enroll' },
    });
  return [...pages, ...actions];
}

/** Every command, as a universal director sees them. */
export const paletteCommands: readonly PaletteCommand[] = paletteCommandsFor({ isUniversalDirector: true });

/** Commands whose title contains the text, both in lower case; an empty text matches all. */
export function matchCommands(commands: readonly PaletteCommand[], text: string): PaletteCommand[] {
  const wanted = text.toLowerCase();
  return commands.filter((c) => c.title.toLowerCase().includes(wanted));
}
