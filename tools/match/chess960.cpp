#include "tools/match/chess960.h"

#include <array>
#include <utility>

std::string chess960_back_rank(int number) {
    if (number < 0 || number >= CHESS960_POSITIONS) return "";
    // The number is read digit by digit: the light-squared bishop (files b, d,
    // f, h), the dark-squared one (a, c, e, g), the queen on one of the six files
    // left, the knights on two of the five left; the rooks and the king take the
    // last three, the king between the rooks.
    static const int KNIGHTS[10][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2},
                                       {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
    std::string rank(8, ' ');
    int n = number;
    rank[2 * (n % 4) + 1] = 'B';
    n /= 4;
    rank[2 * (n % 4)] = 'B';
    n /= 4;
    // The index-th empty file of the rank, from the a-file.
    auto free_file = [&rank](int index) {
        for (int file = 0; file < 8; file++) {
            if (rank[file] == ' ' && index-- == 0) return file;
        }
        return -1;  // not reached: there are always enough empty files
    };
    rank[free_file(n % 6)] = 'Q';
    n /= 6;
    // The second knight's index counts the first one's file as still empty.
    int second = free_file(KNIGHTS[n][1]);
    rank[free_file(KNIGHTS[n][0])] = 'N';
    rank[second] = 'N';
    for (char piece : {'R', 'K', 'R'}) rank[free_file(0)] = piece;
    return rank;
}

std::string chess960_fen(int number) {
    std::string white = chess960_back_rank(number);
    if (white.empty()) return "";
    std::string black = white;
    for (char& c : black) c = (char)(c - 'A' + 'a');
    return black + "/pppppppp/8/8/8/8/PPPPPPPP/" + white + " w KQkq - 0 1";
}

// splitmix64: a small generator whose sequence is fixed by the seed alone
// (the standard library's distributions may differ between its versions).
static uint64_t draw_next(uint64_t* state) {
    uint64_t z = (*state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::vector<int> chess960_draw(uint64_t seed, int count) {
    std::vector<int> numbers;
    if (count <= 0) return numbers;
    numbers.reserve(count);
    uint64_t state = seed;
    std::array<int, CHESS960_POSITIONS> order;
    while ((int)numbers.size() < count) {
        // Fisher-Yates: the modulo's bias over 2^64 values is far below anything a match could show.
        for (int i = 0; i < CHESS960_POSITIONS; i++) order[i] = i;
        for (int i = CHESS960_POSITIONS - 1; i > 0; i--) {
            int j = (int)(draw_next(&state) % (uint64_t)(i + 1));
            std::swap(order[i], order[j]);
        }
        for (int i = 0; i < CHESS960_POSITIONS && (int)numbers.size() < count; i++) numbers.push_back(order[i]);
    }
    return numbers;
}

std::vector<Opening> chess960_openings(uint64_t seed, int count) {
    std::vector<Opening> openings;
    for (int number : chess960_draw(seed, count)) {
        Opening opening;
        opening.fen = chess960_fen(number);
        opening.line_number = 0;
        opening.chess960 = number;
        openings.push_back(opening);
    }
    return openings;
}
