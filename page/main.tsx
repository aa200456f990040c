import './assets/base.css';
import { render } from 'preact';

function App() {
  return <main><h1 class="display">Kestrova</h1></main>;
}

render(<App />, document.getElementById('app')!);
