#include "window/skin.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyleFactory>
#include <QTranslator>

// The resources live in this static library; make sure they are registered.
// (Q_INIT_RESOURCE works outside every namespace only, so this helper is
// the one file-local function not in an anonymous namespace.)
static void RegisterResources() { Q_INIT_RESOURCE(wexlor); }

namespace wexlor {

bool ApplySkin(QApplication& app)
{
    RegisterResources();
    QFont font(QStringLiteral("Noto Sans CJK SC"), 9);
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
                      QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei"),
                      QStringLiteral("SimSun")});
    app.setFont(font);

    QIcon icon;
    for (int size : {16, 24, 32, 48})
        icon.addFile(QStringLiteral(":/wexlor/icons/wexlor-%1.png").arg(size), QSize(size, size));
    app.setWindowIcon(icon);

    QFile skin(QStringLiteral(":/wexlor/skin.qss"));
    if (!skin.open(QIODevice::ReadOnly))
        return false;
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        app.setStyle(fusion);
    app.setStyleSheet(QString::fromUtf8(skin.readAll()));
    return true;
}

bool LoadChineseTranslations(QApplication& app)
{
    // Qt's own folder, else the one beside the program (a Windows folder
    // made by windeployqt or by the install step); Qt's base catalogue, or
    // the combined one that windeployqt writes.
    const QString folders[] = {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                               QCoreApplication::applicationDirPath() + QStringLiteral("/translations")};
    for (const QString& folder : folders) {
        for (const char* catalogue : {"qtbase", "qt"}) {
            auto* translator = new QTranslator(&app);
            if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QLatin1String(catalogue),
                                 QStringLiteral("_"), folder)) {
                app.installTranslator(translator);
                return true;
            }
            delete translator;
        }
    }
    return false;
}

}  // namespace wexlor
