import { createRoot } from 'react-dom/client';
import './core/automation';
import './workspace/automation';
import { RootView } from './workspace/RootView';

const container = document.getElementById('root');
if (!container) throw new Error('The root document has no #root element');
createRoot(container).render(<RootView />);
