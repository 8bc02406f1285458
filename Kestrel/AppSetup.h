#ifndef KESTREL_GUI_APPSETUP_H
#define KESTREL_GUI_APPSETUP_H

class QTranslator;

// Start-up of the application before the main window exists: codecs, the
// application font, the plug-in folder, the first address Auto Config hands
// out (network + 1) and (X86 build) the Chinese catalogue, which is installed whatever the system's language. The
// translator must outlive the application's use of it.
void KestrelPrepareApplication(QTranslator& objTranslator);

// The rest of Kestrel's start-up, on the prepared application: the main
// window is made and shown and the event loop runs until the application
// quits. Returns the program's exit code, the event loop's.
int KestrelRunMainWindow();

#endif
