import { createRoot } from 'react-dom/client';
import './core/automation';
import './workspace/automation';
import { RootView } from './workspace/RootView';

// The students directory's writes for the chaos run; the shipped bundle drops the import.
if (__ZENLORA_AUTOMATION__) void import('./people/students/automation');

const container = document.getElementById('root');
if (!container) throw new Error('The root document has no #root element');
createRoot(container).render(<RootView />);
