#include "AppSetup.h"

#include <QCoreApplication>
#include <QTextCodec>
#include <QTranslator>

#include "FontSetting.h"

void KestrelPrepareApplication(QTranslator& objTranslator)
{
    // The system's codec for the locale: Qt 5 knows no codec named
    // "System", and a null codec restores the one it takes from the locale.
    // C strings and tr() have no codec setting any more: they are UTF-8.
    QTextCodec::setCodecForLocale(nullptr);

    CFontSetting::SetApplicationFont("Default", 9);
    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath() + "/" + "./resource/qtplugins");

#ifndef KESTREL_VARIANT_ARM64
    // Installed even when it did not load: every text then stays English.
    objTranslator.load(":CKestrel/Kestrel_CN.qm");
    QCoreApplication::installTranslator(&objTranslator);
#else
    (void)objTranslator;
#endif
}
