// Reading the "info multipv" lines of a search, and the rules they keep with
// "MultiPV" above 1: at every depth reported, the N best root moves, ranked,
// each with an exact score, sent together; the answer is line 1's.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

struct MultiPvLine {
    int depth = 0;
    int rank = 0;
    int score = 0;       // centipawns; a mate in n is 30000 - n, mated in n -30000 + n
    std::string bound;   // "", "lowerbound" or "upperbound"
    std::vector<std::string> pv;
    size_t at = 0;       // index of the line in the output
};

inline std::vector<std::string> multipv_words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

// The multipv lines, by depth, in the order sent.
inline std::map<int, std::vector<MultiPvLine>> multipv_lines_by_depth(const std::vector<std::string>& lines) {
    std::map<int, std::vector<MultiPvLine>> by_depth;
    for (size_t i = 0; i < lines.size(); i++) {
        std::vector<std::string> w = multipv_words(lines[i]);
        // Ours name the line first; the referee's put it after the depths.
        if (w.size() < 3 || w[0] != "info" || w[1] == "string") continue;
        auto tag = std::find(w.begin(), w.end(), "multipv");
        if (tag == w.end() || tag + 1 == w.end()) continue;
        MultiPvLine l;
        l.at = i;
        l.rank = atoi((tag + 1)->c_str());
        for (size_t k = 1; k < w.size(); k++) {
            if (w[k] == "depth" && k + 1 < w.size()) l.depth = atoi(w[k + 1].c_str());
            if (w[k] == "score" && k + 2 < w.size()) {
                int n = atoi(w[k + 2].c_str());
                l.score = w[k + 1] == "mate" ? (n > 0 ? 30000 - n : -30000 - n) : n;
            }
            if (w[k] == "lowerbound" || w[k] == "upperbound") l.bound = w[k];
            if (w[k] == "pv") {
                l.pv.assign(w.begin() + (long)k + 1, w.end());
                break;
            }
        }
        by_depth[l.depth].push_back(l);
    }
    return by_depth;
}

// Checks every depth's lines and the answer; `lines_wanted` is min(N, moves),
// `deepest` a depth whose lines must be there. Returns the lines by depth.
inline std::map<int, std::vector<MultiPvLine>> expect_ranked_lines(const std::vector<std::string>& lines,
                                                                   int lines_wanted, int deepest) {
    std::map<int, std::vector<MultiPvLine>> by_depth = multipv_lines_by_depth(lines);
    EXPECT_TRUE(by_depth.count(deepest)) << "no lines of depth " << deepest;
    for (const auto& [depth, got] : by_depth) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        EXPECT_GE(depth, 7) << "lines of the shallow depths flood the interface";
        EXPECT_EQ((int)got.size(), lines_wanted);
        std::set<std::string> first_moves;
        for (int i = 0; i < (int)got.size(); i++) {
            const MultiPvLine& l = got[i];
            EXPECT_EQ(l.rank, i + 1) << lines[l.at];
            EXPECT_EQ(l.at, got[0].at + i) << "the lines of a depth go out together";
            EXPECT_EQ(l.bound, "") << lines[l.at];
            EXPECT_FALSE(l.pv.empty()) << lines[l.at];
            if (!l.pv.empty()) first_moves.insert(l.pv[0]);
            if (i > 0) {
                EXPECT_LE(l.score, got[i - 1].score) << lines[l.at];
            }
        }
        EXPECT_EQ((int)first_moves.size(), lines_wanted) << "one line per root move";
    }
    // The answer is the first line of the deepest depth shown.
    std::vector<std::string> answer;
    for (const std::string& line : lines)
        if (line.rfind("bestmove", 0) == 0) answer = multipv_words(line);
    EXPECT_GE(answer.size(), 2u);
    if (answer.size() >= 2 && !by_depth.empty()) {
        const MultiPvLine& first = by_depth.rbegin()->second.front();
        if (!first.pv.empty()) {
            EXPECT_EQ(answer[1], first.pv[0]);
        }
        if (answer.size() >= 4 && first.pv.size() >= 2) {
            EXPECT_EQ(answer[3], first.pv[1]);
        }
    }
    return by_depth;
}
