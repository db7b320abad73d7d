// Revenue forecast: weekly totals of all sales and a least-squares line over the last eight
// weeks, for the week after the last week with a sale.
const predictionModule = (() => {
    const DAY_MS = 86400000;
    const WINDOW = 8;

    function momentOf(value) {
        if (value === null || value === undefined || value === '') return NaN;
        return new Date(value).getTime();
    }

    // Weekly totals from week 0 (the earliest sale's local Sunday, at that sale's time of day)
    // to the last week with a sale, empty weeks 0. Records without a readable date are left out;
    // a missing amount counts 0.
    function prepareDataByWeek(sales) {
        const records = [];
        for (const sale of sales || []) {
            const time = momentOf(sale && sale.saleDate);
            if (!Number.isFinite(time)) continue;
            const amount = Number(sale.totalAmount);
            records.push({ time, amount: Number.isFinite(amount) ? amount : 0 });
        }
        if (!records.length) return [];
        let earliest = records[0].time;
        for (const r of records) if (r.time < earliest) earliest = r.time;
        const firstDate = new Date(earliest);
        firstDate.setDate(firstDate.getDate() - firstDate.getDay());
        const start = firstDate.getTime();

        const totals = [];
        for (const r of records) {
            const week = Math.floor(Math.floor((r.time - start) / DAY_MS) / 7);
            while (totals.length <= week) totals.push(0);
            totals[week] += r.amount;
        }
        return totals.map((total, week) => ({ x: week, y: total }));
    }

    function linearRegression(points) {
        const n = points.length;
        let sx = 0, sy = 0, sxy = 0, sxx = 0;
        for (const { x, y } of points) {
            sx += x; sy += y; sxy += x * y; sxx += x * x;
        }
        const slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        const intercept = (sy - slope * sx) / n;
        return { slope, intercept };
    }

    function forecast(sales) {
        const series = prepareDataByWeek(sales);
        if (!series.length) return null;
        if (series.length === 1) return series[0].y;
        const points = series.slice(-WINDOW);
        const { slope, intercept } = linearRegression(points);
        let prediction = slope * (points[points.length - 1].x + 1) + intercept;
        const lastFour = points.slice(-4);
        const avgLast4 = lastFour.reduce((sum, p) => sum + p.y, 0) / lastFour.length;
        if (prediction < 0) prediction = 0.5 * avgLast4;
        if (prediction > 3 * avgLast4) prediction = 1.5 * avgLast4;
        return Math.max(0, prediction);
    }

    return {
        // The forecast number, or null when there is none; never rejects. The dashboard hands
        // over the sales it has just read, so they are not read twice in one load.
        async getPrediction(sales) {
            try {
                const list = Array.isArray(sales) ? sales : await getAllSales();
                if (!list || !list.length) return null;
                const result = forecast(list);
                return Number.isFinite(result) ? result : null;
            } catch (error) {
                console.error('Erro na previsão estatística:', error);
                return null;
            }
        },
    };
})();
