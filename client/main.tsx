import { hydrateRoot } from 'react-dom/client';
import './core/automation';
import { beginStartUp, RootView } from './workspace/RootView';

// The workspace's hooks and the screens' writes for end-to-end tests and the chaos run; the shipped
// bundle drops these imports.
if (__ZENLORA_AUTOMATION__) {
  void import('./workspace/automation');
  void import('./people/students/automation');
  void import('./people/staff/automation');
  void import('./finance/fees/automation');
  void import('./finance/expenses/automation');
  void import('./finance/inventory/automation');
  void import('./academics/periods/automation');
  void import('./academics/classes/automation');
  void import('./academics/subjects/automation');
  void import('./academics/results/automation');
  void import('./academics/timetable/automation');
  void import('./academics/attendance/automation');
  void import('./academics/calendar/automation');
  void import('./people/admissions/automation');
  void import('./finance/branches/automation');
  void import('./people/complaints/automation');
}

const container = document.getElementById('root');
if (!container) throw new Error('The root document has no #root element');
// The stores start loading now, while React renders its first frame.
beginStartUp();
// The root document already shows the loading screen, which is what RootView first renders: the
// client adopts those elements as they stand instead of painting them again.
hydrateRoot(container, <RootView />, {
  onRecoverableError: (err) => console.warn('[root] The loading screen was painted again:', err),
});
