#include "StageSolver.h"

#include <algorithm>
#include <cadical.hpp>
#include <climits>
#include <memory>
#include <unordered_map>

#include "board/HexGrid.h"

namespace {

// Counts learned clauses, one per conflict.
class ConflictCounter final : public CaDiCaL::Learner {
public:
    bool learning(int /*size*/) override {
        ++count;
        return false;
    }
    void learn(int /*lit*/) override {}
    std::int64_t count = 0;
};

// The CNF of "one directed path per pair from its first star to its second star,
// covering every open cell". Every open cell gets exactly one colour (pair); every
// cell but a pair's second star has exactly one outgoing arc and every cell but a
// pair's first star exactly one incoming arc; an arc joins cells of one colour. Such
// arcs form the pair paths plus possibly closed loops. Short loops (triangles, rhombi)
// are excluded by direct clauses, which lets the solver prune them early; the others
// by a rank per cell that must rise along every arc (RankedLoops), or (LazyLoops) by
// "some arc enters this set of cells" clauses: for every small disc up front and, for
// every loop a solution still shows, for the loop's cells, after which the solver runs
// again.
class Encoding {
public:
    Encoding(const Stage& stage, StageSolver::Method method) : stage_(stage), method_(method) {
        n_ = stage.boardSize;
        const int cells = n_ * n_;
        open_.assign(static_cast<std::size_t>(cells), true);
        for (std::int32_t h : stage.hiddenSpots) {
            open_[static_cast<std::size_t>(h)] = false;
        }
        pairs_ = static_cast<int>(stage.lines.size());
        starPair_.assign(static_cast<std::size_t>(cells), -1);
        isFirst_.assign(static_cast<std::size_t>(cells), false);
        isLast_.assign(static_cast<std::size_t>(cells), false);
        for (int p = 0; p < pairs_; ++p) {
            const auto& line = stage.lines[static_cast<std::size_t>(p)].line;
            starPair_[static_cast<std::size_t>(line.front())] = p;
            starPair_[static_cast<std::size_t>(line.back())] = p;
            isFirst_[static_cast<std::size_t>(line.front())] = true;
            isLast_[static_cast<std::size_t>(line.back())] = true;
        }
        int openCount = 0;
        for (int c = 0; c < cells; ++c) {
            openCount += open_[static_cast<std::size_t>(c)] ? 1 : 0;
        }
        rankBits_ = 1;
        while ((1 << rankBits_) < openCount + 1) {
            ++rankBits_;
        }
        solver_ = std::make_unique<CaDiCaL::Solver>();
        solver_->set("quiet", 1);
        // These formulas are small and structured: pre- and inprocessing cost more
        // than they save (about half the proof time on 15x15 boards).
        solver_->configure("plain");
        solver_->connect_learner(&counter_);
        Build();
    }
    ~Encoding() { solver_->disconnect_learner(); }
    Encoding(const Encoding&) = delete;
    Encoding& operator=(const Encoding&) = delete;

    // Forbids the stage's own lines as the answer (some arc of them must be unused).
    void BlockOwnLines() {
        for (const Line& line : stage_.lines) {
            for (std::size_t k = 0; k + 1 < line.line.size(); ++k) {
                const int a = Arc(line.line[k], line.line[k + 1]);
                if (a == 0) {
                    return;  // not a step any solution can take: every solution differs
                }
                solver_->add(-a);
            }
        }
        solver_->add(0);
    }

    // Runs the solver: 10 satisfiable, 20 unsatisfiable, 0 limit hit. With lazy loops a
    // solution with a closed loop is cut off and the solver runs again; the limit is a
    // budget over all the runs.
    int Solve(std::int64_t conflictLimit) {
        while (true) {
            if (conflictLimit >= 0) {
                const std::int64_t left = conflictLimit - counter_.count;
                if (left <= 0) {
                    return 0;
                }
                solver_->limit("conflicts", static_cast<int>(std::min<std::int64_t>(left, INT_MAX)));
            }
            const int status = solver_->solve();
            if (status != 10 || method_ != StageSolver::Method::LazyLoops || !CutLoops()) {
                return status;
            }
        }
    }

    // Adds, for every closed loop of the assignment, "some arc enters its cells from
    // outside"; false when there is none.
    bool CutLoops() {
        const std::size_t cells = open_.size();
        std::vector<std::int32_t> next(cells, -1);
        for (std::size_t u = 0; u < cells; ++u) {
            for (const auto& [to, var] : out_[u]) {
                if (solver_->val(var) > 0) {
                    next[u] = to;
                    break;
                }
            }
        }
        std::vector<char> reached(cells, 0);
        for (std::size_t c = 0; c < cells; ++c) {
            if (open_[c] && isFirst_[c]) {
                for (std::int32_t at = static_cast<std::int32_t>(c); at >= 0 && reached[static_cast<std::size_t>(at)] == 0;
                     at = next[static_cast<std::size_t>(at)]) {
                    reached[static_cast<std::size_t>(at)] = 1;
                }
            }
        }
        bool cut = false;
        for (std::size_t c = 0; c < cells; ++c) {
            if (!open_[c] || reached[c] != 0) {
                continue;
            }
            std::vector<std::int32_t> loop;
            for (std::int32_t at = static_cast<std::int32_t>(c); at >= 0 && reached[static_cast<std::size_t>(at)] == 0;
                 at = next[static_cast<std::size_t>(at)]) {
                reached[static_cast<std::size_t>(at)] = 2;
                loop.push_back(at);
            }
            std::vector<char> inLoop(cells, 0);
            for (std::int32_t x : loop) {
                inLoop[static_cast<std::size_t>(x)] = 1;
            }
            for (std::size_t u = 0; u < cells; ++u) {
                if (inLoop[u] != 0) {
                    continue;
                }
                for (const auto& [to, var] : out_[u]) {
                    if (inLoop[static_cast<std::size_t>(to)] != 0) {
                        solver_->add(var);
                    }
                }
            }
            solver_->add(0);
            cut = true;
        }
        return cut;
    }

    [[nodiscard]] std::int64_t Conflicts() const { return counter_.count; }

    // The pair paths of a satisfying assignment, in line order.
    [[nodiscard]] std::vector<Line> Paths() const {
        std::vector<Line> result;
        for (int p = 0; p < pairs_; ++p) {
            Line path;
            std::int32_t at = stage_.lines[static_cast<std::size_t>(p)].line.front();
            path.Add(at);
            const std::size_t limit = open_.size();
            while (!isLast_[static_cast<std::size_t>(at)] && path.line.size() <= limit) {
                std::int32_t next = -1;
                for (const auto& [to, var] : out_[static_cast<std::size_t>(at)]) {
                    if (solver_->val(var) > 0) {
                        next = to;
                        break;
                    }
                }
                if (next < 0) {
                    break;
                }
                at = next;
                path.Add(at);
            }
            result.push_back(std::move(path));
        }
        return result;
    }

private:
    int NewVar() { return ++vars_; }

    void Clause(std::initializer_list<int> lits) {
        for (int l : lits) {
            solver_->add(l);
        }
        solver_->add(0);
    }

    void ExactlyOne(const std::vector<int>& lits) {
        for (int l : lits) {
            solver_->add(l);
        }
        solver_->add(0);
        for (std::size_t i = 0; i < lits.size(); ++i) {
            for (std::size_t j = i + 1; j < lits.size(); ++j) {
                Clause({-lits[i], -lits[j]});
            }
        }
    }

    [[nodiscard]] int Colour(int cell, int pair) const {
        return colour_[static_cast<std::size_t>(cell) * static_cast<std::size_t>(pairs_) +
                       static_cast<std::size_t>(pair)];
    }

    [[nodiscard]] int Arc(std::int32_t from, std::int32_t to) const {
        for (const auto& [t, var] : out_[static_cast<std::size_t>(from)]) {
            if (t == to) {
                return var;
            }
        }
        return 0;
    }

    [[nodiscard]] int Edge(std::int32_t a, std::int32_t b) const {
        auto it = edges_.find(Key(a, b));
        return it == edges_.end() ? 0 : it->second;
    }

    [[nodiscard]] static std::int64_t Key(std::int32_t a, std::int32_t b) {
        const auto lo = std::min(a, b);
        const auto hi = std::max(a, b);
        return static_cast<std::int64_t>(lo) * 100000 + hi;
    }

    // An arc may enter no first star and leave no second star; stars of two different
    // pairs are never joined.
    [[nodiscard]] bool ArcAllowed(int from, int to) const {
        const auto f = static_cast<std::size_t>(from);
        const auto t = static_cast<std::size_t>(to);
        if (!open_[f] || !open_[t] || isLast_[f] || isFirst_[t]) {
            return false;
        }
        return starPair_[f] < 0 || starPair_[t] < 0 || starPair_[f] == starPair_[t];
    }

    void Build() {
        const int cells = n_ * n_;
        colour_.assign(static_cast<std::size_t>(cells) * static_cast<std::size_t>(pairs_), 0);
        for (int c = 0; c < cells; ++c) {
            if (!open_[static_cast<std::size_t>(c)]) {
                continue;
            }
            std::vector<int> lits;
            for (int p = 0; p < pairs_; ++p) {
                const int v = NewVar();
                colour_[static_cast<std::size_t>(c) * static_cast<std::size_t>(pairs_) +
                        static_cast<std::size_t>(p)] = v;
                lits.push_back(v);
            }
            const int star = starPair_[static_cast<std::size_t>(c)];
            if (star >= 0) {
                Clause({Colour(c, star)});
            } else {
                ExactlyOne(lits);
            }
            if (star >= 0) {
                for (int p = 0; p < pairs_; ++p) {
                    if (p != star) {
                        Clause({-Colour(c, p)});
                    }
                }
            }
        }
        // Arcs between neighbouring open cells.
        out_.assign(static_cast<std::size_t>(cells), {});
        std::vector<std::vector<int>> in(static_cast<std::size_t>(cells));
        for (int u = 0; u < cells; ++u) {
            for (std::int32_t v : HexGrid::Neighbours(u, n_)) {
                if (ArcAllowed(u, v)) {
                    const int a = NewVar();
                    out_[static_cast<std::size_t>(u)].emplace_back(v, a);
                    in[static_cast<std::size_t>(v)].push_back(a);
                }
            }
        }
        for (int c = 0; c < cells; ++c) {
            const auto ci = static_cast<std::size_t>(c);
            if (!open_[ci]) {
                continue;
            }
            if (!isLast_[ci]) {
                std::vector<int> lits;
                for (const auto& [to, var] : out_[ci]) {
                    lits.push_back(var);
                }
                ExactlyOne(lits);
            }
            if (!isFirst_[ci]) {
                ExactlyOne(in[ci]);
            }
        }
        // Arcs keep the colour; an edge is used in at most one direction.
        for (int u = 0; u < cells; ++u) {
            for (const auto& [v, a] : out_[static_cast<std::size_t>(u)]) {
                for (int p = 0; p < pairs_; ++p) {
                    Clause({-a, -Colour(u, p), Colour(v, p)});
                    Clause({-a, Colour(u, p), -Colour(v, p)});
                }
                const int back = Arc(v, u);
                if (back != 0 && u < v) {
                    Clause({-a, -back});
                }
                auto key = Key(u, v);
                auto it = edges_.find(key);
                int e = 0;
                if (it == edges_.end()) {
                    e = NewVar();
                    edges_.emplace(key, e);
                } else {
                    e = it->second;
                }
                Clause({-a, e});
            }
        }
        if (method_ == StageSolver::Method::LazyLoops) {
            ShortLoops();
            DiscCuts();
            return;
        }
        // Ranks rise along arcs; first stars have rank 0.
        rank_.assign(static_cast<std::size_t>(cells), {});
        for (int c = 0; c < cells; ++c) {
            if (!open_[static_cast<std::size_t>(c)]) {
                continue;
            }
            auto& bits = rank_[static_cast<std::size_t>(c)];
            for (int b = 0; b < rankBits_; ++b) {
                bits.push_back(NewVar());
                if (isFirst_[static_cast<std::size_t>(c)]) {
                    Clause({-bits.back()});
                }
            }
        }
        for (int u = 0; u < cells; ++u) {
            for (const auto& [v, a] : out_[static_cast<std::size_t>(u)]) {
                Less(a, rank_[static_cast<std::size_t>(u)], rank_[static_cast<std::size_t>(v)]);
            }
        }
        ShortLoops();
    }

    // a -> rank(u) < rank(v), bits from the most significant down.
    void Less(int a, const std::vector<int>& u, const std::vector<int>& v) {
        int guard = a;
        for (int i = rankBits_ - 1; i >= 0; --i) {
            const int ui = u[static_cast<std::size_t>(i)];
            const int vi = v[static_cast<std::size_t>(i)];
            Clause({-guard, -ui, vi});
            if (i == 0) {
                Clause({-guard, -ui});
                Clause({-guard, vi});
            } else {
                const int next = NewVar();
                Clause({-guard, ui, vi, next});
                Clause({-guard, -ui, -vi, next});
                guard = next;
            }
        }
    }

    void ShortLoops() {
        const int cells = n_ * n_;
        for (int u = 0; u < cells; ++u) {
            for (std::int32_t w : HexGrid::Neighbours(u, n_)) {
                if (w <= u || Edge(u, w) == 0) {
                    continue;
                }
                std::vector<std::int32_t> common;
                for (std::int32_t v : HexGrid::Neighbours(u, n_)) {
                    if (v != w && HexGrid::IsNeighbour(w, v, n_) && Edge(u, v) != 0 && Edge(v, w) != 0) {
                        common.push_back(v);
                    }
                }
                for (std::int32_t v : common) {
                    if (v > w) {
                        Clause({-Edge(u, w), -Edge(w, v), -Edge(v, u)});
                    }
                }
                if (common.size() == 2) {
                    const auto v = common[0];
                    const auto x = common[1];
                    Clause({-Edge(u, v), -Edge(v, w), -Edge(w, x), -Edge(x, u)});
                }
            }
        }
    }

    // "Some arc enters S from outside" for a set S of open cells without a first star;
    // a set with a first star or a hole is skipped.
    void EnterCut(const std::vector<std::int32_t>& set) {
        std::vector<char> in(open_.size(), 0);
        for (std::int32_t c : set) {
            if (!open_[static_cast<std::size_t>(c)] || isFirst_[static_cast<std::size_t>(c)]) {
                return;
            }
            in[static_cast<std::size_t>(c)] = 1;
        }
        for (std::int32_t c : set) {
            for (std::int32_t u : HexGrid::Neighbours(c, n_)) {
                if (in[static_cast<std::size_t>(u)] == 0) {
                    if (const int a = Arc(u, c); a != 0) {
                        solver_->add(a);
                    }
                }
            }
        }
        solver_->add(0);  // with no arc at all the empty clause says: no solution, rightly
    }

    // Every cell with its neighbours (a disc of up to seven cells): some arc enters the
    // disc from outside, unless it holds a first star. Valid for any set of cells (each
    // lies on a path from a first star); these small ones prune the commonest loops.
    void DiscCuts() {
        const int cells = n_ * n_;
        for (int c = 0; c < cells; ++c) {
            auto disc = HexGrid::Neighbours(c, n_);
            disc.push_back(c);
            EnterCut(disc);
        }
    }

    const Stage& stage_;
    StageSolver::Method method_;
    int n_ = 0;
    int pairs_ = 0;
    int vars_ = 0;
    int rankBits_ = 1;
    std::vector<bool> open_;
    std::vector<int> starPair_;
    std::vector<bool> isFirst_;
    std::vector<bool> isLast_;
    std::vector<int> colour_;
    std::vector<std::vector<std::pair<std::int32_t, int>>> out_;
    std::vector<std::vector<int>> rank_;
    std::unordered_map<std::int64_t, int> edges_;
    std::unique_ptr<CaDiCaL::Solver> solver_;
    ConflictCounter counter_;
};

}  // namespace

StageSolver::StageSolver(const Stage& stage, Method method) : stage_(stage), method_(method) {}

StageSolver::Result StageSolver::FindOtherSolution(std::int64_t conflictLimit) const {
    Encoding encoding(stage_, method_);
    encoding.BlockOwnLines();
    Result result;
    const int status = encoding.Solve(conflictLimit);
    result.conflicts = encoding.Conflicts();
    if (status == 20) {
        result.verdict = Verdict::Unique;
    } else if (status == 10) {
        result.verdict = Verdict::NotUnique;
        result.other = encoding.Paths();
    }
    return result;
}

std::int64_t StageSolver::SolveEffort(std::int64_t conflictLimit) const {
    Encoding encoding(stage_, method_);
    (void)encoding.Solve(conflictLimit);
    return encoding.Conflicts();
}

std::optional<std::vector<Line>> StageSolver::Solve(std::int64_t conflictLimit) const {
    Encoding encoding(stage_, method_);
    if (encoding.Solve(conflictLimit) != 10) {
        return std::nullopt;
    }
    return encoding.Paths();
}
