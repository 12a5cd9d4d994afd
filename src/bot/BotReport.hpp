// The bot run's record (--report FILE): when each tutorial step began, the money and each
// good every game second, the upgrades bought and the zones' level-ups with their times,
// and the run's frame-time figures.
#pragma once

#include "bot/BotView.hpp"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace Bot {

class Report {
public:
    struct Step {
        int step;
        double time;
        std::string banner;  // empty: none shown
    };
    struct Sample {
        double time;
        float money;
        std::map<std::string, float> goods;
    };
    struct Event {
        double time;
        std::string what;  // upgrade type or zone name
        int level;
    };

    // Takes what changed since the last view: a new step, a bought upgrade, a zone's
    // level, and one sample per whole game second.
    void Observe(const View& view);

    // The tutorial was seen finished before any step of it was: an earlier run finished it.
    bool TutorialAlreadyFinished() const { return _alreadyFinished; }
    bool TutorialFinished() const { return _finishedAt >= 0; }
    double TutorialFinishedAt() const { return _finishedAt; }
    const std::vector<Step>& Steps() const { return _steps; }
    const std::vector<Sample>& Samples() const { return _samples; }
    const std::vector<Event>& Purchases() const { return _purchases; }
    const std::vector<Event>& LevelUps() const { return _levelUps; }

    // `run` holds what the runner adds (seed, rule, goal, frame times).
    ih::Json ToJson(ih::Json run) const;

private:
    std::vector<Step> _steps;
    std::vector<Sample> _samples;
    std::vector<Event> _purchases, _levelUps;
    std::map<std::string, int> _upgrades, _zoneLevels;
    std::set<std::string> _goodsSeen;
    bool _seenUpgrades = false;
    bool _seenTutorial = false;
    bool _alreadyFinished = false;
    double _finishedAt = -1;
    int64_t _nextSecond = 0;
};

}  // namespace Bot
