import './assets/base.css';
import { exposeForDevelopment } from './data/devhandle';
import { startApp } from './frame/app';

exposeForDevelopment();
void startApp(document.getElementById('app')!);
