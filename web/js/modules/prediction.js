// placeholder view
const predictionModule = {
    async getPrediction() { return null; }
};
