// Command palette: a registry of commands and a Ctrl+K search box over the current view.
// The box's top edge sits 20 % down the window, so the search field stays on screen
// at the smallest window height even with the longest list.
const Commander = (() => {
    const commands = [];
    const collator = new Intl.Collator();
    let initialized = false;
    let isOpen = false;
    let activeIndex = 0;
    let palette = null;
    let input = null;
    let results = null;
    // Commands in the order they are drawn; item i runs shown[i].
    let shown = [];

    const STYLES = `
.commander-palette {
    position: fixed;
    top: 20%;
    left: 50%;
    transform: translate(-50%, 0);
    width: 90%;
    max-width: 600px;
    background: #2c2c3e;
    border-radius: 12px;
    box-shadow: 0 10px 30px rgba(0, 0, 0, 0.4);
    border: 1px solid #4a4a6a;
    color: #e0e0e0;
    font-family: var(--font-family, 'Inter', sans-serif);
    overflow: hidden;
    z-index: 9999;
    display: none;
}
.commander-palette.open {
    display: block;
    animation: cmdk-drop-in 0.2s ease-out;
}
@keyframes cmdk-drop-in {
    from { opacity: 0; transform: translate(-50%, -10%); }
    to { opacity: 1; transform: translate(-50%, 0); }
}
.commander-input {
    width: 100%;
    box-sizing: border-box;
    padding: 16px 20px;
    background: transparent;
    border: none;
    border-bottom: 1px solid #4a4a6a;
    color: #ffffff;
    font-size: 18px;
    font-family: inherit;
    outline: none;
}
.commander-input::placeholder { color: #8a8a9e; }
.commander-results {
    list-style: none;
    margin: 0;
    padding: 8px;
    max-height: 350px;
    overflow-y: auto;
}
.commander-results::-webkit-scrollbar { width: 8px; }
.commander-results::-webkit-scrollbar-thumb { background: #4a4a6a; border-radius: 4px; }
.commander-result-item {
    padding: 12px 16px;
    cursor: pointer;
    border-radius: 8px;
    display: flex;
    justify-content: space-between;
    align-items: center;
    transition: background-color 0.15s;
}
.commander-result-item:hover,
.commander-result-item.active { background: #4a4a6a; }
.commander-result-item .title { font-weight: 500; }
.commander-result-item .category {
    font-size: 12px;
    color: #a0a0b8;
    background: #3a3a5a;
    padding: 2px 6px;
    border-radius: 4px;
}
`;

    function injectStyles() {
        if (document.getElementById('commander-styles')) return;
        const style = document.createElement('style');
        style.id = 'commander-styles';
        style.textContent = STYLES;
        document.head.appendChild(style);
    }

    function sortRegistry() {
        commands.sort((a, b) => {
            if (a.category !== b.category) return a.category < b.category ? -1 : 1;
            return collator.compare(a.title, b.title);
        });
    }

    function isFilled(value) {
        return value !== undefined && value !== null && value !== '';
    }

    function registerCommand(command) {
        if (!command || !isFilled(command.id) || !isFilled(command.title)
            || !isFilled(command.category) || typeof command.action !== 'function') {
            console.error('Comando inválido. Formato esperado: {id, title, category, action}', command);
            return;
        }
        commands.push(command);
        sortRegistry();
    }

    function setActive(index) {
        const items = results.querySelectorAll('.commander-result-item');
        items.forEach((item, i) => item.classList.toggle('active', i === index));
        activeIndex = index;
        if (items[index]) items[index].scrollIntoView({ block: 'nearest' });
    }

    function draw(list) {
        results.replaceChildren();
        activeIndex = 0;
        shown = list.slice();
        shown.forEach((command, i) => {
            const item = document.createElement('li');
            item.className = 'commander-result-item' + (i === 0 ? ' active' : '');
            item.dataset.commandId = String(command.id);
            const title = document.createElement('span');
            title.className = 'title';
            title.textContent = command.title;
            const category = document.createElement('span');
            category.className = 'category';
            category.textContent = command.category;
            item.append(title, category);
            item.addEventListener('click', () => run(command));
            results.appendChild(item);
        });
    }

    function filter() {
        const query = input.value.toLowerCase().trim();
        if (!query) {
            draw(commands);
            return;
        }
        draw(commands.filter((c) => String(c.title).toLowerCase().includes(query)
            || String(c.category).toLowerCase().includes(query)));
    }

    function run(command) {
        if (!command || typeof command.action !== 'function') return;
        close();
        command.action();
    }

    function onNavigationKey(event) {
        if (event.key === 'Escape') {
            close();
        } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
            event.preventDefault();
            const count = shown.length;
            if (!count) return;
            const step = event.key === 'ArrowDown' ? 1 : -1;
            setActive((activeIndex + step + count) % count);
        } else if (event.key === 'Enter') {
            event.preventDefault();
            run(shown[activeIndex]);
        }
    }

    function open() {
        if (!initialized || isOpen) return;
        palette.classList.add('open');
        input.value = '';
        draw(commands);
        input.focus();
        isOpen = true;
        document.addEventListener('keydown', onNavigationKey);
    }

    function close() {
        if (!isOpen) return;
        palette.classList.remove('open');
        isOpen = false;
        document.removeEventListener('keydown', onNavigationKey);
    }

    function init() {
        if (initialized) return;
        initialized = true;
        injectStyles();

        palette = document.createElement('div');
        palette.id = 'commander-palette';
        palette.className = 'commander-palette';
        input = document.createElement('input');
        input.type = 'text';
        input.id = 'commander-input';
        input.className = 'commander-input';
        input.placeholder = 'Digite um comando ou busque...';
        input.autocomplete = 'off';
        results = document.createElement('ul');
        results.id = 'commander-results';
        results.className = 'commander-results';
        palette.append(input, results);
        document.body.appendChild(palette);

        document.addEventListener('keydown', (event) => {
            if (event.ctrlKey && event.key === 'k') {
                event.preventDefault();
                if (isOpen) close(); else open();
            }
        });
        document.addEventListener('click', (event) => {
            if (isOpen && !palette.contains(event.target)) close();
        });
        input.addEventListener('input', filter);
        console.log('Commander Module Initialized.');
    }

    return { init, registerCommand };
})();
