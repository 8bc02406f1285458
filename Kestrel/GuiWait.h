#ifndef KESTREL_GUI_GUIWAIT_H
#define KESTREL_GUI_GUIWAIT_H

#include <functional>

class QThread;

// Waits of the GUI thread that keep the window painted and queued signals
// flowing while clicks and keys stay held back, without spinning a core.
namespace GuiWait {

// Starts the thread (inheriting the priority) and returns once it has ended:
// true, or false at once when the system could not start it (no run() ran).
bool ForThread(QThread* pThread);

// Returns once bStillWaiting() is false, testing it every few milliseconds.
void While(const std::function<bool()>& bStillWaiting);

} // namespace GuiWait

#endif
