/*
 * Builds the record of a run by comparing each view with what earlier ones left behind, then
 * writes it out as JSON. Observe appends tutorial steps, level changes and one sample per second
 * of game time; ToJson only reads those lists and can be called at any moment. Views must arrive
 * in time order, since entries are stamped with the view's time and never sorted.
 */
#include "bot/BotReport.hpp"

#include <cmath>

namespace Bot {

void Report::Observe(const View& v) {
    // The saved progress counts once the game shows (the menu or play): before that the
    // save may not be read yet.
    if (v.tutorial && (v.inMenu || v.playing)) {
        const TutorialView& t = *v.tutorial;
        // The first view that counts settles whether the save had already finished the tutorial;
        // if so, no steps are recorded and that view's time stands as the finish time.
        if (!_seenTutorial) {
            _seenTutorial = true;
            _alreadyFinished = t.finished;
            if (t.finished) _finishedAt = v.time;
        }
        if (!_alreadyFinished) {
            // A new entry is made only when the step number changes, so repeated views of one step
            // keep its start time.
            if (_steps.empty() || _steps.back().step != t.step)
                _steps.push_back(Step{t.step, v.time, t.banner});
            else if (_steps.back().banner.empty() && !t.banner.empty())
                _steps.back().banner = t.banner;  // shown a moment after the step began
            if (t.finished && _finishedAt < 0) _finishedAt = v.time;
        }
    }
    // Upgrades and zone levels: the first view gives the levels to count from.
    for (const auto& [name, level] : v.upgrades) {
        // The first sight of an upgrade only stores its level as the baseline and logs no
        // purchase, so levels from a save are not counted.
        auto [it, fresh] = _upgrades.try_emplace(name, level);
        if (!fresh && level > it->second) {
            // A jump from level 2 to 4 between views logs two purchases, levels 3 and 4, with the
            // same time.
            for (int l = it->second + 1; l <= level; ++l)
                _purchases.push_back(Event{v.time, name, l});
            it->second = level;
        }
    }
    for (const ZoneView& z : v.zones) {
        if (!z.level) continue;
        auto [it, fresh] = _zoneLevels.try_emplace(z.name, *z.level);
        if (!fresh && *z.level > it->second) {
            for (int l = it->second + 1; l <= *z.level; ++l)
                _levelUps.push_back(Event{v.time, z.name, l});
            it->second = *z.level;
        }
    }
    // Done before sampling, so a good first seen now is already in this view's samples; older
    // samples do not gain it.
    for (const auto& [name, amount] : v.goods)
        _goodsSeen.insert(name);
    // Catches up when a view skips seconds: if 2 is next and the view is at 3.2, samples 2 and 3
    // are both written with the current amounts. The small tolerance keeps a time that rounding
    // left just under a whole second from being sampled late.
    while (double(_nextSecond) <= v.time + 1e-9) {
        // Every good seen so far, 0 while the devil holds none.
        Sample s{double(_nextSecond), v.money, {}};
        for (const std::string& name : _goodsSeen) {
            auto it = v.goods.find(name);
            s.goods[name] = it == v.goods.end() ? 0.0f : it->second;
        }
        _samples.push_back(std::move(s));
        ++_nextSecond;
    }
}

namespace {
ih::Json Events(const std::vector<Report::Event>& events, const char* key) {
    ih::Json out = ih::Json::array();
    for (const auto& e : events)
        out.push_back({{"time", e.time}, {key, e.what}, {"level", e.level}});
    return out;
}
}  // namespace

// Anything but an object passed as `run` is replaced by an empty one, and keys of the same name in
// it are overwritten below.
ih::Json Report::ToJson(ih::Json run) const {
    ih::Json j = run.is_object() ? std::move(run) : ih::Json::object();
    ih::Json tutorial = ih::Json::object();
    tutorial["seen"] = _seenTutorial;
    tutorial["alreadyFinished"] = _alreadyFinished;
    tutorial["finished"] = TutorialFinished();
    // Null rather than a number while unfinished, so a reader cannot mistake a placeholder for a
    // time.
    tutorial["finishedAt"] = TutorialFinished() ? ih::Json(_finishedAt) : ih::Json();
    j["tutorial"] = std::move(tutorial);
    ih::Json steps = ih::Json::array();
    for (const Step& s : _steps)
        steps.push_back({{"step", s.step},
                         {"time", s.time},
                         {"banner", s.banner.empty() ? ih::Json() : ih::Json(s.banner)}});
    j["steps"] = std::move(steps);
    ih::Json samples = ih::Json::array();
    for (const Sample& s : _samples) {
        ih::Json goods = ih::Json::object();
        for (const auto& [name, amount] : s.goods)
            goods[name] = amount;
        samples.push_back({{"time", s.time}, {"money", s.money}, {"goods", std::move(goods)}});
    }
    j["samples"] = std::move(samples);
    j["purchases"] = Events(_purchases, "upgrade");
    j["levelUps"] = Events(_levelUps, "zone");
    return j;
}

}  // namespace Bot
