// Every statistics window the viewer's menu opens.
#pragma once

class Tfmmain;

// Enables the menu item of every window that exists; the others stay disabled.
void RegisterWindows(Tfmmain& main);
// At start: reopens the windows that were open last time, or the overview when there were none.
void OpenStartWindows(Tfmmain& main);
