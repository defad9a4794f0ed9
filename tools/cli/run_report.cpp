/*
 * Turns the records of a run's pairs into table figures and a JSON report. FigureNames and Figures
 * build the header and a row from the same columns; only position ties a value to its name, so a
 * change to one needs the same change in the other. EncodeJsonReport lays out the outer object by
 * hand and fills it with the objects PairObject and PooledObject build.
 */
#include "cli/run_report.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace mvtool {
namespace {

// An infinity or NaN gives an empty text, which leaves a blank figure in a row and which
// JsonNumber relies on to write null.
std::string Number(double value, const char *format = "%.6g")
{
    if (!std::isfinite(value)) {
        return "";
    }
    char text[48];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

// Nine significant digits are enough to read a float back exactly; the table's six are for people.
std::string JsonNumber(double value, const char *format = "%.9g")
{
    const std::string text = Number(value, format);
    return text.empty() ? "null" : text;
}

// The length of the UTF-8 sequence that starts at `text[i]`, 0 when it is
// not a valid one (overlong, a surrogate, beyond U+10FFFF or cut short).
size_t Utf8Length(const std::string &text, size_t i)
{
    const auto byte = [&text](size_t at) { return static_cast<uint8_t>(text[at]); };
    const uint8_t lead = byte(i);
    size_t length = 0;
    uint32_t point = 0;
    // C0 and C1 could only start overlong two-byte forms, and leads from F5 lie beyond U+10FFFF,
    // so both are refused here along with stray continuation bytes. That is why the overlong test
    // below needs only lengths 3 and 4.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07;
    } else {
        return 0;
    }
    // Must come before the loop, which reads every byte of the sequence without checking the end
    // again.
    if (i + length > text.size()) {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: E2 82 AC starts with 2, then 2 << 6 | 2 = 130,
        // then 130 << 6 | 0x2C = 8364, which is U+20AC.
        point = point << 6 | (byte(i + k) & 0x3F);
    }
    const bool overlong = (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
    const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
    return overlong || surrogate || point > 0x10FFFF ? 0 : length;
}

// Copies a valid multi-byte sequence whole and steps over its length; anything else advances one
// byte. So a stray byte costs one replacement character and the scan resumes right behind it,
// without swallowing a valid character that follows.
std::string JsonString(const std::string &text)
{
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        // Unsigned, because where char is signed a byte from 0x80 up would be negative and pass
        // for a control character.
        const auto c = static_cast<uint8_t>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
            out += escaped;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            const size_t length = Utf8Length(text, i);
            if (length == 0) {
                out += "\\ufffd";   // a file name's stray byte: JSON holds only UTF-8
                ++i;
                continue;
            }
            out += text.substr(i, length);
            i += length;
            continue;
        }
        ++i;
    }
    return out + "\"";
}

// `"name": value` members joined into an object.
class JsonObject {
public:
    // Escapes the name but takes the value as it stands, so the caller must pass finished JSON: a
    // number, null, a JsonString or another object's Text. Members keep the order of the calls,
    // and a name added twice appears twice.
    void Add(const std::string &name, const std::string &value)
    {
        text_ += (text_.empty() ? "" : ", ") + JsonString(name) + ": " + value;
    }
    std::string Text() const { return "{" + text_ + "}"; }

private:
    std::string text_;
};

std::string StatsObject(const FlowStats &stats)
{
    JsonObject object;
    object.Add("pixels", std::to_string(stats.pixels));
    object.Add("mean_magnitude_px", JsonNumber(stats.meanMagnitude));
    object.Add("max_magnitude_px", JsonNumber(stats.maxMagnitude));
    object.Add("mean_u_px", JsonNumber(stats.meanU));
    object.Add("mean_v_px", JsonNumber(stats.meanV));
    return object.Text();
}

// Serves both a single pair and the pooled figures, so that the two carry the same member names.
void AddErrors(const FlowError &error, JsonObject *object)
{
    object->Add("known_pixels", std::to_string(error.pixels));
    object->Add("unknown_pixels", std::to_string(error.skipped));
    object->Add("epe_px", JsonNumber(error.meanEndPoint));
    object->Add("epe_sd_px", JsonNumber(EndPointDeviation(error)));
    for (int level = 0; level < OUTLIER_LEVELS; ++level) {
        object->Add(OUTLIER_NAMES[level], JsonNumber(OutlierShare(error, level)));
    }
    object->Add("ae_deg", JsonNumber(error.meanAngular));
}

std::string PairObject(const ReportColumns &columns, const PairRecord &record)
{
    JsonObject object;
    object.Add("output", JsonString(record.output));
    object.Add("first_frame", JsonString(record.first));
    object.Add("second_frame", JsonString(record.second));
    // Only a negative time means that no call was made; a time of 0 is still written.
    if (record.callMilliseconds >= 0.0) {
        object.Add("time_ms", JsonNumber(record.callMilliseconds, "%.3f"));
    }
    if (columns.colourScale) {
        object.Add("colour_scale_px", JsonNumber(record.colourScale));
    }
    if (columns.arrowScale) {
        object.Add("arrow_scale", JsonNumber(record.arrowScale));
    }
    object.Add("flow", StatsObject(record.stats));
    if (columns.truth) {
        object.Add("truth", JsonString(record.truth));
        AddErrors(record.error, &object);
    }
    return object.Text();
}

// Folds all records into one set of statistics and errors, starting from default ones. The mean
// time counts only pairs with a call: times of 10, -1 and 20 ms give 30 / 2 = 15.000, not a third
// of the sum.
std::string PooledObject(const ReportColumns &columns, const std::vector<PairRecord> &records)
{
    FlowStats stats;
    FlowError error;
    double milliseconds = 0.0;
    size_t calls = 0;
    for (const PairRecord &record : records) {
        stats = CombineFlowStats(stats, record.stats);
        error = CombineFlowErrors(error, record.error);
        if (record.callMilliseconds >= 0.0) {
            milliseconds += record.callMilliseconds;
            ++calls;
        }
    }
    JsonObject object;
    object.Add("pairs", std::to_string(records.size()));
    if (calls > 0) {
        object.Add("mean_time_ms", JsonNumber(milliseconds / static_cast<double>(calls), "%.3f"));
    }
    object.Add("flow", StatsObject(stats));
    if (columns.truth) {
        AddErrors(error, &object);
    }
    return object.Text();
}

} // namespace

std::vector<std::string> FigureNames(const ReportColumns &columns)
{
    std::vector<std::string> names;
    if (columns.colourScale) {
        names.push_back("colour scale px");
    }
    if (columns.arrowScale) {
        names.push_back("arrow scale");
    }
    if (columns.truth) {
        // The table shows the time only beside a truth, whereas the JSON report has it for every
        // pair with a call.
        names.insert(names.end(), {"time ms", "known pixels", "unknown pixels", "EPE px", "EPE sd px"});
        names.insert(names.end(), OUTLIER_NAMES, OUTLIER_NAMES + OUTLIER_LEVELS);
        names.push_back("AE deg");
    }
    return names;
}

std::vector<std::string> Figures(const ReportColumns &columns, const PairRecord &record)
{
    std::vector<std::string> figures;
    if (columns.colourScale) {
        figures.push_back(Number(record.colourScale));
    }
    if (columns.arrowScale) {
        figures.push_back(Number(record.arrowScale));
    }
    if (columns.truth) {
        const FlowError &error = record.error;
        // An empty figure holds the place when there was no call; leaving it out would shift the
        // later ones under the wrong names.
        figures.push_back(record.callMilliseconds >= 0.0 ? Number(record.callMilliseconds, "%.3f") : "");
        figures.push_back(std::to_string(error.pixels));
        figures.push_back(std::to_string(error.skipped));
        figures.push_back(Number(error.meanEndPoint));
        figures.push_back(Number(EndPointDeviation(error)));
        for (int level = 0; level < OUTLIER_LEVELS; ++level) {
            figures.push_back(Number(OutlierShare(error, level)));
        }
        figures.push_back(Number(error.meanAngular));
    }
    return figures;
}

std::string EncodeJsonReport(const RunDescription &run, const ReportColumns &columns,
                             const std::vector<PairRecord> &records)
{
    std::string text = "{\n  \"tool\": " + JsonString(run.tool) + ",\n";
    // An empty model and a negative flow mode drop their members altogether rather than writing
    // null.
    if (!run.model.empty()) {
        text += "  \"model\": " + JsonString(run.model) + ",\n";
    }
    if (run.flowMode >= 0) {
        text += "  \"flow_mode\": " + std::to_string(run.flowMode) + ",\n";
    }
    text += "  \"pairs\": [";
    for (size_t i = 0; i < records.size(); ++i) {
        // The separator goes before each pair except the first, so no comma trails the last one,
        // which JSON forbids.
        text += (i == 0 ? "\n    " : ",\n    ") + PairObject(columns, records[i]);
    }
    // Without records the brackets close on the same line as an empty array; the pooled object
    // then reports 0 pairs and no mean time.
    text += records.empty() ? "],\n" : "\n  ],\n";
    text += "  \"pooled\": " + PooledObject(columns, records) + "\n}\n";
    return text;
}

} // namespace mvtool
