export function App() { return 'app'; }
