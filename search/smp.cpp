#include "search/info.h"

SearchInfo search_info[MAX_THREADS];
SearchProgress search_progress[MAX_THREADS];
RootState root_state[MAX_THREADS];
SearchBestAtDepth search_best_at_depth[MAX_THREADS][SEARCH_DEPTH_MAX];
SearchBestAtDepth search_best_merged[SEARCH_DEPTH_MAX];
MoveList root_move_list;

std::atomic<int32_t> depth_started[MAX_THREADS][SEARCH_DEPTH_MAX];
std::atomic<int32_t> depth_claimed[MAX_THREADS][SEARCH_DEPTH_MAX];
std::atomic<int32_t> completed_depth[MAX_THREADS];
std::atomic<int32_t> last_complete_depth;
std::atomic<int32_t> tactical_depth_reached;
std::atomic<int32_t> last_reported_depth;
std::atomic<bool> root_mate_found;
int threads_per_depth = 1;

std::atomic<int32_t> root_alpha_value[SEARCH_DEPTH_MAX];
std::atomic<uint16_t> skip_list[SEARCH_DEPTH_MAX][SKIP_LIST_SIZE];
std::atomic<int32_t> skip_count[SEARCH_DEPTH_MAX];
std::atomic<uint8_t> skip_state[SEARCH_DEPTH_MAX][SKIP_LIST_SIZE];

std::atomic<bool> report_busy[SEARCH_DEPTH_MAX][MAX_THREADS];
std::atomic<bool> report_pending;
std::atomic<int32_t> report_pending_depth;

std::atomic<bool> search_thread_function_IsBusy[MAX_THREADS];
std::atomic<bool> search_exit;

void search_check(int t) {
    // Until the root search exists there is nothing to time or poll.
    (void)t;
}
