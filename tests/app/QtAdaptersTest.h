/*
 * Qt Test calls these private slots by name, taking a test's rows from its matching slot ending in
 * _data.
 */
#pragma once

#include <QObject>

class QtAdaptersTest : public QObject {
    Q_OBJECT

private slots:
    void timeLeftLabelDropsItsCaption_data();
    void timeLeftLabelDropsItsCaption();
    void emptyTotalIsNoBusyBar();
    void lineListAppends();
    void nameFilters_data();
    void nameFilters();
    void openDialogMatchesAnyLetterCase();
    void aBoxButtonsAltLetterAnswersAtOnce();
};
