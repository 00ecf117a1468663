/*
 * Declares two data-driven Qt Test functions, each with its _data table.
 */
#pragma once

#include <QObject>

class StagedProgressTest : public QObject {
    Q_OBJECT

private slots:
    void barNeverMovesBack_data();
    void barNeverMovesBack();
    void timeLeftOnceTheRateIsKnown_data();
    void timeLeftOnceTheRateIsKnown();
};
