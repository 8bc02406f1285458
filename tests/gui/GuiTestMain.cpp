// main() of every window test binary: the application is set up as Kestrel's main sets
// it up, on Qt's offscreen platform unless QT_QPA_PLATFORM names another, so that test
// binaries run headless and side by side.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTranslator>

#include "AppSetup.h"

#if defined(__SANITIZE_ADDRESS__)
// Qt's offscreen platform never frees its screen objects. Qt is built without frame pointers,
// so only the slow unwinder sees the plug-in on those allocation stacks. Built into the
// binary, so that CTest's test listing, which runs without the tests' environment, is
// covered too.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0:print_suppressions=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n";
}
#endif

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        // Qt's own fallback, made here so that it does not warn in every test's output.
        const QString strRuntime = QDir::tempPath() + "/runtime-" + QString::number(getuid());
        QDir().mkpath(strRuntime);
        QFile::setPermissions(strRuntime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(strRuntime));
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication objApp(argc, argv);

    // Kestrel sets no application name, so Qt takes its executable's name: the same here.
    QCoreApplication::setApplicationName("Kestrel");
    QTranslator objTranslator;
    KestrelPrepareApplication(objTranslator);
    return RUN_ALL_TESTS();
}
