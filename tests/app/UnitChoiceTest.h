#pragma once

#include <QObject>

// The unit the window takes from the site's settings, in its spellings.
class UnitChoiceTest : public QObject {
    Q_OBJECT

private slots:
    void settingsSpelling_data();
    void settingsSpelling();
};
