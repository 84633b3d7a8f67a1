/*
 * Probes the model length at its edges: a bare prefix and 181 bytes fail, while 180 pass, prefix
 * not counted.
 */
#include "tolvenar/candidate_ids.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kelvanor {
namespace {

TEST(CandidateIds, OllamaIdsHoldAModelOfOneTo180Bytes) {
    EXPECT_FALSE(is_ollama_candidate_id("local-model:ollama_native:"));
    EXPECT_FALSE(is_ollama_candidate_id("local-model:ollama_wsl:" + std::string(181, 'a')));
    EXPECT_TRUE(is_ollama_candidate_id("local-model:ollama_wsl:" + std::string(180, 'a')));
}

} // namespace
} // namespace kelvanor
