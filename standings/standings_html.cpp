// The standings as one web page: the bulletin's colours on black, the rows
// as a table and the same money again as a bar chart drawn in the page, so
// that a phone shows it whole and a web server serves it as one file.
#include <algorithm>
#include <cstdio>

#include "standings/standings.h"
#include "standings/standings_text.h"

namespace {

// The PC's colours the bulletin uses: bright green, light magenta, white,
// yellow, light red, light cyan, and the grey of plain text.
const char kStyle[] =
    "html{background:#000;color:#aaa;-webkit-text-size-adjust:100%}\n"
    "body{margin:0 auto;max-width:46rem;padding:1rem;overflow-wrap:anywhere;"
    "font:1rem/1.35 \"DejaVu Sans Mono\",\"Liberation Mono\",Menlo,Consolas,monospace}\n"
    "h1{color:#5f5;font-size:1.5rem;text-align:center;margin:0}\n"
    "h2{color:#f5f;font-size:1rem;font-weight:normal;text-align:center;margin:.4rem 0}\n"
    "p{margin:.3rem 0;text-align:center}\n"
    ".title{color:#fff;font-weight:bold}\n"
    ".when{color:#fff}\n"
    "table{width:100%;border-collapse:collapse;border-top:2px solid #ff5;border-bottom:2px solid #ff5;margin-top:.8rem}\n"
    "th{color:#ff5;font-weight:normal;text-align:left;padding:.3rem .4rem}\n"
    "td{padding:.25rem .4rem;vertical-align:top}\n"
    "tbody tr{color:#5ff}\n"
    "tbody tr.first{color:#f55}\n"
    ".rank{text-align:right;width:3ch}\n"
    ".money{text-align:right;white-space:nowrap}\n"
    ".date,.bbs{display:block;color:#aaa;font-size:.85em}\n"
    ".none{color:#5ff;margin:1.5rem 0}\n"
    "svg{display:block;margin:1rem 0}\n"
    "svg text{font:12px \"DejaVu Sans Mono\",monospace;fill:#aaa}\n"
    "svg text.on{fill:#000}\n"
    "svg text.past{fill:#fff}\n"
    ".last{color:#5f5;margin-top:1rem}\n";

// A bar chart's row: the name above, the bar, its amount on it (or just
// past its end when the bar is too short to hold it).
constexpr int kChartRow = 36;
constexpr double kAmountFits = 30.0;  // percent of the width

std::string Escaped(const std::string& utf8)
{
    std::string out;
    for (char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// A CP437 text as it stands in the page.
std::string Html(const std::string& cp437) { return Escaped(Utf8OfCp437(cp437)); }

std::string Percent(double value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%.1f%%", value);
    return text;
}

std::string Row(const Standings& standings, size_t i)
{
    const StandingsRow& row = standings.rows[i];
    std::string name = Html(row.name);
    if (standings.league) name += "<span class=\"bbs\">" + Html(row.bbs) + "</span>";
    if (!row.date.empty()) name += "<span class=\"date\">" + Html(row.date) + "</span>";
    return std::string("<tr") + (i == 0 ? " class=\"first\"" : "") + "><td class=\"rank\">" + std::to_string(i + 1) +
           "</td><td class=\"name\">" + name + "</td><td class=\"money\">" + DollarsText(row.money) + "</td></tr>\n";
}

std::string Chart(const Standings& standings)
{
    int64_t most = 0;
    for (const StandingsRow& row : standings.rows) most = std::max(most, row.money);
    const std::string height = std::to_string(int(standings.rows.size()) * kChartRow);
    std::string out = "<svg width=\"100%\" height=\"" + height + "\" role=\"img\" aria-label=\"" +
                      (standings.league ? "The league's" : "The top ten's") + " money as bars\">\n";
    for (size_t i = 0; i < standings.rows.size(); ++i) {
        const StandingsRow& row = standings.rows[i];
        const int top = int(i) * kChartRow;
        const double share = most > 0 && row.money > 0 ? 100.0 * double(row.money) / double(most) : 0.0;
        const char* colour = i == 0 ? "#f55" : "#5ff";
        const std::string money = DollarsText(row.money);
        out += "<text x=\"0\" y=\"" + std::to_string(top + 12) + "\">" + std::to_string(i + 1) + ". " +
               Html(row.name) + "</text>";
        out += "<rect x=\"0\" y=\"" + std::to_string(top + 16) + "\" width=\"" + Percent(share) +
               "\" height=\"16\" fill=\"" + colour + "\"/>";
        if (share >= kAmountFits)
            out += "<text class=\"on\" x=\"4\" y=\"" + std::to_string(top + 29) + "\">" + money + "</text>\n";
        else
            out += "<text class=\"past\" x=\"" + Percent(share) + "\" dx=\"4\" y=\"" + std::to_string(top + 29) +
                   "\">" + money + "</text>\n";
    }
    return out + "</svg>\n";
}

std::string LastTop(const Standings& standings)
{
    std::string out = standings.league ? "<h2>Last Month's League Winner</h2>\n" : "<h2>Last Month's Top Score Was</h2>\n";
    out += "<p class=\"last\">";
    if (!standings.lastTop) return out + "none</p>\n";
    const StandingsRow& top = *standings.lastTop;
    out += Html(top.name);
    if (standings.league) out += " of " + Html(top.bbs);
    out += " with " + DollarsText(top.money);
    if (standings.league && !standings.lastTopMonth.empty()) out += " in " + Escaped(MonthTitle(standings.lastTopMonth));
    if (!standings.league && !top.date.empty()) out += " on " + Html(top.date);
    return out + "</p>\n";
}

}  // namespace

std::string StandingsHtml(const Standings& standings)
{
    const std::string month = Escaped(MonthTitle(standings.month));
    const std::string title = Html(standings.title);
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        // The page is whole in itself: nothing may be fetched for it, and no
        // script runs, whatever a name holds.
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
        "<title>Velvane: " +
        (title.empty() ? "" : title + ", ") + month + "</title>\n<style>\n" + kStyle + "</style>\n</head>\n<body>\n";
    out += "<h1>V E L V A N E</h1>\n";
    if (!title.empty()) out += "<p class=\"title\">" + title + "</p>\n";
    out += standings.league ? "<h2>The League's Top Twenty</h2>\n" : "<h2>This Month's Top Ten Current Money Leaders</h2>\n";
    std::string when = standings.updated;
    if (when.size() == 19 && when[10] == ' ') when[10] = 'T';
    out += "<p class=\"when\">" + month + " &middot; updated <time datetime=\"" + Escaped(when) + "\">" +
           Escaped(standings.updated) + "</time></p>\n";
    if (standings.rows.empty()) {
        out += std::string("<p class=\"none\">") +
               (standings.league ? "No scores yet this month" : "No High Scores Recorded") + "</p>\n";
    } else {
        out += "<table>\n<thead><tr><th class=\"rank\">#</th><th>Name</th><th class=\"money\">Money</th></tr></thead>\n"
               "<tbody>\n";
        for (size_t i = 0; i < standings.rows.size(); ++i) out += Row(standings, i);
        out += "</tbody>\n</table>\n" + Chart(standings);
    }
    out += LastTop(standings);
    return out + "</body>\n</html>\n";
}
