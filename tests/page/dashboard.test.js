'use strict';
// Dashboard and product sales report: period figures with installment groups counted once,
// refunded and cancelled sales out of the profit, margin badge, charts in time order, overlapping loads, forecast card, tech mode, receivables.
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { setup, teardown, openApp } = require('./harness');
const { seedData, product } = require('./sales-fixtures');

before(setup);
after(teardown);

// Local (America/Sao_Paulo, UTC-3) moments as ISO text.
const local = (y, m, d, h = 12, min = 0) => new Date(Date.UTC(y, m - 1, d, h + 3, min)).toISOString();
const NOW = new Date(local(2025, 6, 15, 10));

function sale(fields) {
    return { clientId: 1, products: [], totalAmount: 0, paymentMethod: 'Pix', paymentStatus: 'Pago', saleDate: local(2025, 6, 10), ...fields };
}

async function open(data, { now = NOW } = {}) {
    const app = await openApp({ seed: seedData, seedArg: { clients: [{ name: 'Ana', status: 'ativo' }], ...data } });
    await app.page.clock.setFixedTime(now);
    await app.page.evaluate(() => dashboardModule.renderDashboardView());
    return app;
}

function figures(page) {
    return page.evaluate(() => {
        const el = (id) => document.getElementById(id);
        const text = (id) => (el(id) ? el(id).textContent.replace(/\u00a0/g, ' ') : null);
        return {
            revenue: text('kpi-revenue'),
            ticket: text('kpi-ticket-avg'),
            profit: text('kpi-profit'),
            profitColour: el('kpi-profit').style.color,
            margin: text('kpi-margin-badge'),
            badge: el('kpi-margin-badge').className,
            top: [...document.querySelectorAll('#top-products-list .top-products-item')].map((i) => i.textContent.replace(/\u00a0/g, ' ')),
            topTitle: text('top-products-title'),
            period: [...document.querySelectorAll('#dashboard-period-filters .active')].map((b) => b.dataset.period),
        };
    });
}

const chartLabels = (page, id) => page.evaluate((canvasId) => {
    const canvas = document.getElementById(canvasId);
    const chart = canvas && Chart.getChart(canvas);
    return chart ? chart.data.labels : null;
}, id);

describe('figures', () => {
    test('a 12x credit-card sale counts once: revenue, ticket, profit, margin, top products and report', async () => {
        const app = await open({
            products: [product({ name: 'Notebook <b>Pro</b>', price: 1200, costPrice: 500 })],
            sales: [sale({
                paymentMethod: 'Cartão de Crédito', installments: 12, totalAmount: 1200, paymentStatus: 'A Receber',
                products: [{ productId: 1, name: 'Notebook', price: 1200, quantity: 1, costPrice: 500 }],
            })],
        });
        try {
            const f = await figures(app.page);
            assert.equal(f.revenue, 'R$ 1.200,00');
            assert.equal(f.ticket, 'Ticket Médio: R$ 1.200,00');
            assert.equal(f.profit, 'R$ 700,00');
            assert.equal(f.profitColour, 'var(--success-color)');
            assert.equal(f.margin, 'Margem: 58.3%');
            assert.match(f.badge, /margin-high/);
            assert.deepEqual(f.top, ['#1 Notebook <b>Pro</b>R$ 700,00']);
            assert.equal(f.topTitle, 'Top Lucrativos (Este Mês)');
            assert.equal(await app.page.locator('#top-products-list b').count(), 0);
            // Receivables list the instalments one by one, seven at most.
            assert.equal(await app.page.locator('#recent-activity-list .receivable-item').count(), 7);

            await app.page.click('#view-products-report-link');
            await app.page.waitForSelector('#products-report-body td:nth-child(4)');
            const rows = await app.page.$$eval('#products-report-body tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent.replace(/\u00a0/g, ' '))));
            assert.deepEqual(rows, [['1', 'Notebook <b>Pro</b>', '1', 'R$ 1.200,00']]);
            assert.deepEqual(app.errors, []);
        } finally {
            await app.close();
        }
    });

    test('margin badge: under 20 red, 20 to 50 blue, above 50 green; a loss in the danger colour', async () => {
        const app = await open({});
        try {
            const cases = [
                [100, 81, 'Margem: 19.0%', 'margin-low', 'R$ 19,00'],
                [100, 80, 'Margem: 20.0%', 'margin-mid', 'R$ 20,00'],
                [100, 50, 'Margem: 50.0%', 'margin-mid', 'R$ 50,00'],
                [100, 49, 'Margem: 51.0%', 'margin-high', 'R$ 51,00'],
                [100, 150, 'Margem: -50.0%', 'margin-low', '-R$ 50,00'],
            ];
            for (const [price, cost, margin, badge, profit] of cases) {
                const f = await app.page.evaluate(async ({ price, cost, at }) => {
                    await runInTransaction(['sales'], (tx) => tx.clear('sales'));
                    await addSale({ clientId: 1, totalAmount: price, paymentMethod: 'Pix', paymentStatus: 'Pago', saleDate: at, products: [{ productId: 9, price, quantity: 2, costPrice: cost / 2 }] });
                    await dashboardModule.renderDashboardView();
                    return null;
                }, { price, cost, at: local(2025, 6, 10) }).then(() => figures(app.page));
                assert.equal(f.margin, margin, `${price}/${cost}`);
                assert.match(f.badge, new RegExp(badge), `${price}/${cost}`);
                assert.equal(f.profit, profit);
                assert.equal(f.profitColour, cost > price ? 'var(--danger-color)' : 'var(--success-color)');
            }
        } finally {
            await app.close();
        }
    });

    test('a period without sales: zeros, red 0.0 badge, empty states; a period with sales draws the doughnut again', async () => {
        const app = await open({
            sales: [
                sale({ saleDate: local(2025, 2, 10), totalAmount: 80, paymentMethod: 'Dinheiro', paymentStatus: 'Cancelado', products: [{ productId: 5, price: 80, quantity: 1, costPrice: 10 }] }),
                sale({ saleDate: local(2025, 3, 10), totalAmount: 20, paymentStatus: 'Devolvido' }),
                sale({ saleDate: local(2025, 3, 12), totalAmount: 30, products: [{ productId: 5, price: 30, quantity: 1, costPrice: 10 }] }),
            ],
        });
        try {
            let f = await figures(app.page);
            assert.deepEqual([f.revenue, f.ticket, f.profit, f.margin], ['R$ 0,00', 'Ticket Médio: R$ 0,00', 'R$ 0,00', 'Margem: 0.0%']);
            assert.match(f.badge, /margin-low/);
            assert.equal(await app.page.textContent('#top-products-list'), '📉Sem dadosNenhuma venda no período.');
            assert.equal(await app.page.textContent('#payment-chart-container'), '🍩Sem dados');
            assert.equal(await app.page.locator('#paymentMethodChart').count(), 0);
            assert.deepEqual(await chartLabels(app.page, 'salesChart'), []);

            // Cancelled and refunded sales count in the revenue and the payment chart; a line of a
            // deleted product is "Serviço/Avulso".
            await app.page.click('[data-period="this_year"]');
            await app.page.waitForFunction(() => document.getElementById('top-products-title').textContent === 'Top Lucrativos (Este Ano)');
            f = await figures(app.page);
            assert.equal(f.revenue, 'R$ 130,00');
            assert.deepEqual(f.top, ['#1 Serviço/AvulsoR$ 20,00']);
            assert.deepEqual(await chartLabels(app.page, 'paymentMethodChart'), ['Dinheiro', 'Pix']);
            assert.deepEqual(app.errors, []);
        } finally {
            await app.close();
        }
    });
});

describe('refunded and cancelled sales', () => {
    // Sales of one case: `statuses` sets the records of a 3x card sale one by one.
    const line = (productId, price, costPrice) => ({ productId, price, quantity: 1, costPrice });
    const group = (statuses, fields) => sale({ paymentMethod: 'Cartão de Crédito', installments: 3, statuses, ...fields });
    const CASES = [
        {
            name: 'two sales of 120 costing 50, one refunded, and a cancelled receivable of 100',
            sales: [
                sale({ totalAmount: 120, products: [line(1, 120, 50)] }),
                sale({ totalAmount: 120, paymentStatus: 'Devolvido', products: [line(1, 120, 50)] }),
                sale({ totalAmount: 100, paymentMethod: 'Boleto', paymentStatus: 'Cancelado', saleDate: local(2025, 6, 12), products: [line(1, 100, 50)] }),
            ],
            revenue: 'R$ 340,00', ticket: 'Ticket Médio: R$ 113,33', profit: 'R$ 70,00', margin: 'Margem: 58.3%',
            top: ['#1 PneuR$ 70,00'], labels: ['10/06', '12/06'], lucro: [70, 0], receita: [240, 100],
        },
        {
            name: 'a 3x sale of 120 costing 50 with its first instalment cancelled',
            sales: [group(['Cancelado', 'A Receber', 'Pago'], { totalAmount: 120, products: [line(2, 120, 50)] })],
            revenue: 'R$ 120,00', ticket: 'Ticket Médio: R$ 120,00', profit: 'R$ 30,00', margin: 'Margem: 37.5%',
            top: ['#1 CâmaraR$ 70,00'], labels: ['10/06'], lucro: [30], receita: [120],
        },
        {
            name: 'a 3x sale wholly refunded and cancelled next to a sale without a status',
            sales: [
                group(['Devolvido', 'Cancelado', 'Cancelado'], { totalAmount: 90, products: [line(2, 90, 60)] }),
                sale({ totalAmount: 50, paymentStatus: undefined, saleDate: local(2025, 6, 11), products: [line(3, 50, 20)] }),
            ],
            revenue: 'R$ 140,00', ticket: 'Ticket Médio: R$ 70,00', profit: 'R$ 30,00', margin: 'Margem: 60.0%',
            top: ['#1 AroR$ 30,00'], labels: ['10/06', '11/06'], lucro: [0, 30], receita: [90, 50],
        },
    ];

    test('profit, margin, "Lucro" bars and top products leave them out; gross revenue, ticket and "Receita" keep them', async () => {
        const app = await open({
            products: [product({ name: 'Pneu', price: 120, costPrice: 50 }), product({ name: 'Câmara', price: 120, costPrice: 50 }), product({ name: 'Aro', price: 50, costPrice: 20 })],
        });
        try {
            for (const c of CASES) {
                const bars = await app.page.evaluate(async (sales) => {
                    await runInTransaction(['sales'], (tx) => tx.clear('sales'));
                    for (const { statuses, ...fields } of sales) {
                        const first = await addSale(fields);
                        if (!statuses) continue;
                        const { saleGroupId } = await getSaleById(first);
                        const records = (await getAllSales()).filter((s) => s.saleGroupId === saleGroupId);
                        records.sort((a, b) => a.installmentNumber - b.installmentNumber);
                        for (let i = 0; i < records.length; i++) await updateSale({ ...records[i], paymentStatus: statuses[i] });
                    }
                    await dashboardModule.renderDashboardView();
                    const chart = Chart.getChart(document.getElementById('salesChart'));
                    return { labels: chart.data.labels, sets: chart.data.datasets.map((d) => [d.label, d.data]) };
                }, c.sales);
                const f = await figures(app.page);
                assert.deepEqual(
                    [f.revenue, f.ticket, f.profit, f.margin, f.top, bars.labels],
                    [c.revenue, c.ticket, c.profit, c.margin, c.top, c.labels], c.name);
                assert.deepEqual(bars.sets, [['Lucro', c.lucro], ['Receita', c.receita]], c.name);
            }
            assert.deepEqual(app.errors, []);
        } finally {
            await app.close();
        }
    });
});

describe('periods and charts', () => {
    test('"Últimos 30d" on March 31st starts on March 1st; buckets in time order, a back-dated sale on its own day', async () => {
        const app = await open({
            sales: [
                sale({ saleDate: local(2025, 3, 20), totalAmount: 10 }),
                sale({ saleDate: local(2025, 3, 1, 0, 0), totalAmount: 1 }),
                sale({ saleDate: local(2025, 2, 28, 23, 59), totalAmount: 1000 }),
                sale({ saleDate: local(2025, 3, 5), totalAmount: 5 }),
            ],
        }, { now: new Date(local(2025, 3, 31, 18)) });
        try {
            await app.page.click('[data-period="last_30_days"]');
            await app.page.waitForFunction(() => document.getElementById('top-products-title').textContent.includes('30d'));
            assert.equal((await figures(app.page)).revenue, 'R$ 16,00');
            assert.deepEqual(await chartLabels(app.page, 'salesChart'), ['01/03', '05/03', '20/03']);
        } finally {
            await app.close();
        }
    });

    test('"Este Ano" gives day buckets up to February 9th and month buckets from February 10th', async () => {
        const app = await open({
            sales: [sale({ saleDate: local(2025, 2, 3) }), sale({ saleDate: local(2025, 1, 20) })],
        }, { now: new Date(local(2025, 2, 9, 20)) });
        try {
            await app.page.click('[data-period="this_year"]');
            await app.page.waitForFunction(() => document.getElementById('top-products-title').textContent.includes('Ano'));
            assert.deepEqual(await chartLabels(app.page, 'salesChart'), ['20/01', '03/02']);
            await app.page.clock.setFixedTime(new Date(local(2025, 2, 10, 8)));
            await app.page.evaluate(() => dashboardModule.renderDashboardView());
            const labels = await chartLabels(app.page, 'salesChart');
            assert.equal(labels.length, 2);
            assert.match(labels[0], /^jan/);
            assert.match(labels[1], /^fev/);
        } finally {
            await app.close();
        }
    });

    test('the period is kept when leaving and returning', async () => {
        const app = await open({});
        try {
            await app.page.click('[data-period="this_year"]');
            await app.page.evaluate(() => renderView('clients'));
            await app.page.evaluate(() => dashboardModule.renderDashboardView());
            const f = await figures(app.page);
            assert.deepEqual(f.period, ['this_year']);
            assert.equal(f.topTitle, 'Top Lucrativos (Este Ano)');
        } finally {
            await app.close();
        }
    });
});

describe('overlapping loads', () => {
    test('a slow "Este Mês" load cannot paint over a later "Este Ano" load', async () => {
        const app = await open({
            sales: [sale({ saleDate: local(2025, 6, 10), totalAmount: 100 }), sale({ saleDate: local(2025, 2, 10), totalAmount: 1000, paymentMethod: 'Boleto' })],
        });
        try {
            const { page } = app;
            await page.evaluate(() => {
                const real = window.readStores;
                let held = true;
                window.readStores = (...args) => {
                    if (!held) return real(...args);
                    held = false;
                    return new Promise((resolve) => { window.__releaseFirst = () => real(...args).then(resolve); });
                };
                window.__first = dashboardModule.renderDashboardView();
            });
            // The frame is there at once, with its waiting texts.
            assert.equal(await page.textContent('#kpi-revenue'), '...');
            await page.click('[data-period="this_year"]');
            await page.waitForFunction(() => document.getElementById('kpi-revenue').textContent !== '...');
            const later = await figures(page);
            assert.equal(later.revenue, 'R$ 1.100,00');

            await page.evaluate(async () => { window.__releaseFirst(); await window.__first; });
            assert.deepEqual(await figures(page), later);
            assert.deepEqual(await chartLabels(page, 'paymentMethodChart'), ['Pix', 'Boleto']);

            // Switching periods in quick succession binds one chart per canvas and reports nothing.
            await page.evaluate(async () => {
                const buttons = [...document.querySelectorAll('#dashboard-period-filters button')];
                for (let i = 0; i < 9; i++) buttons[i % 3].click();
                await dashboardModule.renderDashboardView();
            });
            assert.deepEqual(app.bridge.calls('showMessageDialog'), []);
            assert.deepEqual(app.errors, []);
        } finally {
            await app.close();
        }
    });

    test('a late forecast does not overwrite the card of a newer drawing; no forecast shows N/A on a dimmed card', async () => {
        const app = await open({ sales: [sale({ saleDate: local(2025, 6, 10), totalAmount: 100 })] });
        try {
            const { page } = app;
            const shown = await page.evaluate(async () => {
                const real = predictionModule.getPrediction;
                let release;
                predictionModule.getPrediction = () => new Promise((resolve) => { release = () => resolve(999); });
                await dashboardModule.renderDashboardView();
                predictionModule.getPrediction = () => Promise.resolve(50);
                await dashboardModule.renderDashboardView();
                await new Promise((r) => setTimeout(r, 0));
                release();
                await new Promise((r) => setTimeout(r, 0));
                predictionModule.getPrediction = real;
                return document.getElementById('kpi-prediction').textContent.replace(/\u00a0/g, ' ');
            });
            assert.equal(shown, 'R$ 50,00');

            const empty = await page.evaluate(async () => {
                await runInTransaction(['sales'], (tx) => tx.clear('sales'));
                await dashboardModule.renderDashboardView();
                const card = document.getElementById('kpi-prediction-card');
                await new Promise((r) => { const t = () => (card.textContent.includes('N/A') ? r() : setTimeout(t, 10)); t(); });
                return [document.getElementById('kpi-prediction').textContent, card.style.opacity];
            });
            assert.deepEqual(empty, ['N/A', '0.7']);
        } finally {
            await app.close();
        }
    });

    test('a failed read reports "Erro ao carregar Dashboard:" and keeps the placeholders', async () => {
        const app = await open({});
        try {
            await app.page.evaluate(async () => {
                window.readStores = () => Promise.reject(new Error('leitura falhou'));
                await dashboardModule.renderDashboardView();
            });
            assert.equal(await app.page.textContent('#kpi-revenue'), '...');
            const boxes = app.bridge.boxes();
            assert.deepEqual(boxes.map((b) => [b.text, b.options.title, b.options.kind]), [['Erro ao carregar Dashboard: leitura falhou', 'Erro', 'error']]);
            assert.ok(app.errors.some((e) => e.includes('Erro no Dashboard:')));
        } finally {
            await app.close();
        }
    });
});

describe('tech mode', () => {
    const seed = {
        settings: { appMode: 'tech' },
        clients: [{ name: 'Ana <i>Tec</i>', status: 'ativo' }],
        sales: [sale({ paymentStatus: 'A Receber', dueDate: local(2025, 7, 1), totalAmount: 30 })],
    };

    test('service-order cards and the timeline: kept types, newest first, seven, cleaned text', async () => {
        const app = await openApp({ seed: seedData, seedArg: seed });
        try {
            const { page } = app;
            await page.clock.setFixedTime(NOW);
            await page.evaluate(async ({ at }) => {
                for (const [status, totalValue] of [['waiting_parts', 350], ['open', 120], ['done', 80], ['delivered', 10], ['cancelled', 5], ['analysis', undefined]]) {
                    await addServiceOrder({ clientId: 1, status, totalValue });
                }
                const entries = [
                    ['WhatsApp', 'Tentativa de envio: "sucesso"'],
                    ['Nota Manual', 'nada importante'],
                    ['Nota Manual', 'Pagamento aprovado pelo banco'],
                    ['Venda', 'Venda #00001 registrada ID: 4455 com "aspas" e um texto que passa bastante de cinquenta e cinco letras'],
                    ['Status O.S.', 'Aguardando peça do fornecedor'],
                    ['O.S.', 'Aparelho pronto para retirada'],
                    ['Orçamento', 'Orçamento #00002 criado'],
                    ['Sessão', 'Sessão finalizado'],
                    ['Status O.S.', 'Em análise'],
                    ['Venda', 'mais recente'],
                ];
                for (let i = 0; i < entries.length; i++) {
                    await addInteraction({ clientId: i === 4 ? 99 : 1, type: entries[i][0], content: entries[i][1], timestamp: new Date(Date.parse(at) - (entries.length - i) * 60000) });
                }
                await dashboardModule.renderDashboardView();
            }, { at: NOW.toISOString() });
            const cards = await page.evaluate(() => ['kpi-tech-open', 'kpi-tech-waiting', 'kpi-tech-open-estimate', 'kpi-tech-waiting-estimate']
                .map((id) => document.getElementById(id).textContent.replace(/\u00a0/g, ' ')));
            assert.deepEqual(cards, ['3O.S.', '1O.S.', 'Est. R$ 470,00', 'Est. R$ 350,00']);
            assert.equal(await page.locator('#kpi-new-clients, #kpi-prediction').count(), 0);

            const items = await page.$$eval('#recent-activity-list .timeline-log-item', (els) => els.map((el) => [
                el.querySelector('.timeline-log-icon').textContent, el.querySelector('.timeline-log-title').textContent,
                el.querySelector('.timeline-log-text').textContent]));
            assert.deepEqual(items, [
                ['💰', 'Nova Venda', 'Ana <i>Tec</i> • mais recente'],
                ['🔧', 'Atualização O.S.', 'Ana <i>Tec</i> • Em análise'],
                ['📌', 'Atividade', 'Ana <i>Tec</i> • Sessão finalizado'],
                ['📄', 'Orçamento Criado', 'Ana <i>Tec</i> • Orçamento #00002 criado'],
                ['✅', 'O.S. Pronta', 'Ana <i>Tec</i> • Aparelho pronto para retirada'],
                ['⚙️', 'Aguard. Peça', 'Cliente • Aguardando peça do fornecedor'],
                ['💰', 'Nova Venda', 'Ana <i>Tec</i> • Venda #00001 registrada  com aspas e um texto que passa...'],
            ]);
            assert.equal(await page.locator('#recent-activity-list i').count(), 0);

            // The receivables tab draws from the last load, without reading again.
            await page.evaluate(() => { window.readStores = () => Promise.reject(new Error('não deveria ler')); });
            await page.click('#tab-finance');
            assert.equal(await page.getAttribute('#tab-finance', 'class'), 'tab-btn active');
            assert.equal((await page.textContent('#recent-activity-list .receivable-item')).replace(/\u00a0/g, ' '),
                'Ana <i>Tec</i>📅 Vence em 01/07/2025R$ 30,00Cobrar →');
            await page.click('#tab-timeline');
            assert.equal(await page.locator('#recent-activity-list .timeline-log-item').count(), 7);
            assert.deepEqual(app.errors, []);
        } finally {
            await app.close();
        }
    });

    test('at start-up the tech frame is drawn from the first paint, before the settings are read again', async () => {
        const app = await openApp({ seed: seedData, seedArg: { settings: { appMode: 'tech' } } });
        try {
            // Records what the first drawn frame held, in the same task as the drawing.
            await app.context.addInitScript(() => {
                new MutationObserver((_changes, observer) => {
                    if (!document.getElementById('kpi-revenue')) return;
                    window.__firstFrame = [!!document.getElementById('kpi-tech-open'), !!document.getElementById('kpi-new-clients')];
                    observer.disconnect();
                }).observe(document, { childList: true, subtree: true });
            });
            await app.page.reload();
            await app.page.waitForFunction(() => window.__firstFrame);
            assert.deepEqual(await app.page.evaluate(() => window.__firstFrame), [true, false]);
        } finally {
            await app.close();
        }
    });

    test('a plain frame that the settings turn into tech mode reads and draws the service orders and the timeline', async () => {
        const app = await open({});
        try {
            const drawn = await app.page.evaluate(async () => {
                await addServiceOrder({ clientId: 1, status: 'open', totalValue: 80 });
                await addInteraction({ clientId: 1, type: 'Orçamento', content: 'Orçamento #00001 criado', timestamp: new Date() });
                await saveSettings({ ...(await getSettings()), appMode: 'tech' });
                await dashboardModule.renderDashboardView();
                return [document.getElementById('kpi-tech-open').textContent,
                    [...document.querySelectorAll('#recent-activity-list .timeline-log-title')].map((el) => el.textContent)];
            });
            assert.deepEqual(drawn, ['1O.S.', ['Orçamento Criado']]);
            assert.deepEqual(app.errors, []);
        } finally {
            await app.close();
        }
    });
});

describe('receivables', () => {
    test('earliest due first, late ones red before today, "Cobrar" opens the finances', async () => {
        const app = await open({
            clients: [{ name: 'Ana', status: 'ativo' }, { name: 'Bia', status: 'ativo' }],
            sales: [
                sale({ paymentStatus: 'A Receber', dueDate: local(2025, 6, 15, 23, 0), totalAmount: 2 }),
                sale({ paymentStatus: 'Pago', dueDate: local(2025, 6, 1), totalAmount: 999 }),
                sale({ clientId: 2, paymentStatus: 'A Receber', dueDate: new Date(new Date(local(2025, 6, 15, 0, 0)).getTime() - 1).toISOString(), totalAmount: 1 }),
                sale({ clientId: 7, paymentStatus: 'A Receber', saleDate: local(2025, 6, 20), totalAmount: 3 }),
            ],
        });
        try {
            const rows = await app.page.$$eval('#recent-activity-list .receivable-item', (els) => els.map((el) => [
                el.querySelector('.receivable-client').textContent, el.querySelector('.receivable-due').textContent,
                el.querySelector('.receivable-bar').style.backgroundColor]));
            assert.deepEqual(rows, [
                ['Bia', '⚠️ Vencido em 14/06/2025', 'rgb(239, 68, 68)'],
                ['Ana', '📅 Vence em 15/06/2025', 'rgb(59, 130, 246)'],
                ['Cliente', '📅 Vence em 20/06/2025', 'rgb(59, 130, 246)'],
            ]);
            await app.page.locator('.receivable-charge').first().click();
            await app.page.waitForFunction(() => document.querySelector('.nav-link.active') && document.querySelector('.nav-link.active').dataset.view === 'finances');
        } finally {
            await app.close();
        }
    });
});

describe('product report', () => {
    test('ranked by revenue; unknown products named; empty and failed reports', async () => {
        const app = await open({
            products: [product({ name: 'Caneca', price: 10 }), product({ name: 'Camiseta', price: 50 })],
            sales: [
                sale({ products: [{ productId: 1, price: 10, quantity: 3 }, { productId: 2, price: 50 }] }),
                sale({ products: [{ productId: 42, price: 100, quantity: 2 }], paymentStatus: 'Cancelado' }),
                sale({ products: [{ productId: 1, price: 12, quantity: 1 }], saleDate: local(2020, 1, 1) }),
            ],
        });
        try {
            const { page } = app;
            const rows = await page.evaluate(async () => {
                await renderProductsReportView();
                return [...document.querySelectorAll('#products-report-body tr')].map((tr) => [...tr.cells].map((c) => c.textContent.replace(/\u00a0/g, ' ')));
            });
            assert.deepEqual(rows, [
                ['1', 'Produto não encontrado', '2', 'R$ 200,00'],
                ['2', 'Camiseta', '1', 'R$ 50,00'],
                ['3', 'Caneca', '4', 'R$ 42,00'],
            ]);
            const empty = await page.evaluate(async () => {
                await runInTransaction(['sales'], (tx) => tx.clear('sales'));
                await renderProductsReportView();
                const first = document.getElementById('products-report-body').textContent;
                window.readStores = () => Promise.reject(new Error('x'));
                await renderProductsReportView();
                const cell = document.querySelector('#products-report-body td');
                return [first, cell.textContent, cell.style.color];
            });
            assert.deepEqual(empty, ['Nenhum produto foi vendido ainda.', 'Erro ao carregar dados.', 'var(--danger-color)']);
            assert.ok(app.errors.some((e) => e.includes('Erro ao gerar relatório de produtos:')));
        } finally {
            await app.close();
        }
    });

    test('a long report draws its first rows at once and the rest, in rank order, as the page is scrolled', async () => {
        const count = 260;
        const app = await open({
            products: Array.from({ length: count }, (_, i) => product({ name: `Item ${i + 1}`, price: 1000 - i })),
            sales: [sale({ products: Array.from({ length: count }, (_, i) => ({ productId: i + 1, price: 1000 - i, quantity: 1 })) })],
        });
        try {
            const { page } = app;
            const first = await page.evaluate(async () => {
                await renderProductsReportView();
                return document.querySelectorAll('#products-report-body tr').length;
            });
            assert.ok(first >= 50 && first < count, `first drawing holds ${first} rows`);
            // Scroll to the end until every row is there.
            await page.waitForFunction((n) => {
                contentArea.scrollTop = contentArea.scrollHeight;
                return document.querySelectorAll('#products-report-body tr').length === n;
            }, count, { polling: 50 });
            const rows = await page.evaluate(() => [...document.querySelectorAll('#products-report-body tr')]
                .map((tr) => tr.cells[0].textContent + ' ' + tr.cells[1].textContent));
            assert.deepEqual(rows, Array.from({ length: count }, (_, i) => `${i + 1} Item ${i + 1}`));
        } finally {
            await app.close();
        }
    });
});
