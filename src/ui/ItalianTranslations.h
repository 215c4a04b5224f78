#pragma once
// Qt's own texts (standard buttons, the file dialog) in Italian, like the rest of the program.
class QCoreApplication;

// Makes Italian the default locale and installs Qt's Italian translation (qtbase_it from Qt's
// translations folder) on app. False when that translation is not installed: Qt's texts then stay
// in English.
bool installItalianTranslations(QCoreApplication& app);
