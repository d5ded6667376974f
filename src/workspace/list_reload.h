#pragma once

#include <QCoroTask>
#include <QObject>
#include <functional>

// The loads of one list (the friends, the servers): those asked for directly, and those the
// service's change notices ask for. A notice that arrives while a load of the list runs asks
// for one more load after it, however many notices arrive meanwhile: the list still ends as
// the service had it after the last notice, and a flood of notices costs two loads, not one
// each.
class ListReload : public QObject {
    Q_OBJECT
public:
    explicit ListReload(std::function<QCoro::Task<>()> load, QObject *parent = nullptr);

    // One load now, whatever else runs (at start-up, after an action of the user's own).
    QCoro::Task<> run();
    // A change notice: a load now when none runs; otherwise one more once the last running
    // load has ended.
    void notice();
    bool running() const { return _running > 0; }

private:
    std::function<QCoro::Task<>()> _load;
    int _running = 0;
    bool _again = false;
};
