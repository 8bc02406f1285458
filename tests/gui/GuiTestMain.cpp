// main() of every window test binary: the application is set up as Kestrel's main sets
// it up, on Qt's offscreen platform unless QT_QPA_PLATFORM names another, so that test
// binaries run headless and side by side.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QTextCodec>
#include <QTranslator>

#if __has_include("FontSetting.h")
#include "FontSetting.h"
#define KESTREL_TEST_HAS_FONT_SETTING 1
#endif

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

    // The system's codec as the locale codec: Qt 5 has no codec named "System", and a null
    // codec restores the one it derives from the locale. C strings and tr() have no codec
    // setting in Qt 5: they are UTF-8, like these sources.
    QTextCodec::setCodecForLocale(nullptr);
    // Kestrel sets no application name, so Qt takes its executable's name: the same here.
    QCoreApplication::setApplicationName("Kestrel");
#ifdef KESTREL_TEST_HAS_FONT_SETTING
    CFontSetting::SetApplicationFont("Default", 9);
#else
    QApplication::setFont(QFont(QApplication::font().family(), 9));
#endif
    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath() + "/" +
                                     "./resource/qtplugins");

#if !(defined(KESTREL_VARIANT_ARM64) && KESTREL_VARIANT_ARM64)
    QTranslator objTranslator;
    objTranslator.load(":CKestrel/Kestrel_CN.qm");
    QCoreApplication::installTranslator(&objTranslator);
#endif
    return RUN_ALL_TESTS();
}
