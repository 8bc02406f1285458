/*
 * Starts the window program; the translator lives in main for the whole run.
 */
#include <QApplication>
#include <QTranslator>

#include "AppSetup.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QTranslator translator;
    KestrelPrepareApplication(translator);

    return KestrelRunMainWindow();
}
