// Test support for the dynamic arrays: a recorder of storage requests and
// tracking reports, and an element type that logs its life.
#pragma once

#include <string>
#include <vector>

#include "quillon/dabasesrv.h"

// Records, while alive, every DoResize request as "resize <size> <capacity>"
// and the tracking reports as "create <size>" and "destroy".
class cDARecorder : public sDABaseSrvObserver {
public:
    cDARecorder() { DABaseSetObserver(this); }
    ~cDARecorder() { DABaseSetObserver(nullptr); }
    cDARecorder(const cDARecorder&) = delete;
    cDARecorder& operator=(const cDARecorder&) = delete;

    void OnDoResize(unsigned elementSize, unsigned capacity) override {
        m_Events.push_back("resize " + std::to_string(elementSize) + " " + std::to_string(capacity));
    }
    void OnTrackCreate(unsigned elementSize) override { m_Events.push_back("create " + std::to_string(elementSize)); }
    void OnTrackDestroy() override { m_Events.push_back("destroy"); }

    const std::vector<std::string>& Events() const { return m_Events; }
    // The capacities asked for, in order.
    std::vector<unsigned> Capacities() const;
    void Clear() { m_Events.clear(); }

private:
    std::vector<std::string> m_Events;
};

// An element that logs "ctor <v>", "copy <v>" and "dtor <v>" and counts the
// live objects, so that tests see every construction and destruction.
class cTracked {
public:
    static std::vector<std::string> s_Log;
    static int s_Live;

    cTracked() : m_Value(-1) { Note("ctor"); }
    explicit cTracked(int value) : m_Value(value) { Note("ctor"); }
    cTracked(const cTracked& other) : m_Value(other.m_Value) { Note("copy"); }
    cTracked& operator=(const cTracked&) = delete;
    ~cTracked() {
        --s_Live;
        s_Log.push_back("dtor " + std::to_string(m_Value));
    }

    int Value() const { return m_Value; }

    static void Reset() {
        s_Log.clear();
        s_Live = 0;
    }

private:
    void Note(const char* what) {
        ++s_Live;
        s_Log.push_back(std::string(what) + " " + std::to_string(m_Value));
    }

    int m_Value;
};
